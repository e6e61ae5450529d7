// Loaded only into the private GNOME Shell that the tests start. The shell keeps its
// screenshot and evaluation interfaces to its own tools unless it runs in unsafe mode; the
// tests take screenshots and move the pointer through them.
function init() {}

function enable() {
    global.context.unsafe_mode = true;
}

function disable() {
    global.context.unsafe_mode = false;
}
