// The test hooks for GNOME Shell 45 and later, which load extensions as modules: loaded only into
// the private GNOME Shell that the tests start. The shell keeps its screenshot and evaluation
// interfaces to its own tools unless it runs in unsafe mode; the tests take screenshots and move
// the pointer through them.
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class TestHooks extends Extension {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}
