/*
 * Builds menu descriptions as plain values, with no Qt widget involved, for tests that turn them
 * into a real menu. The small helper makes an item from a title and an action, and the larger one
 * combines such items into an agent-like menu. Callers index the result, so its order is part of
 * what it promises.
 */
#pragma once

#include <string>
#include <vector>

#include "core/profiles/ProfileColor.h"
#include "platform/Menu.h"
#include "tests/support/MenuPrinters.h"

namespace qv::test {

// With no action given the item stands for a header or a submenu's parent.
inline MenuItem item(const std::string& title, MenuAction action = MenuAction::none) {
    MenuItem result;
    result.title = title;
    result.action = action;
    return result;
}

// A menu shaped like the agent's, with "default" running and one profile stopped: header,
// profiles, a submenu, key equivalents.
inline std::vector<MenuItem> sampleMenu(const std::string& header = "1 profile running",
                                        const std::string& stoppedName = "work", bool stoppedDimmed = true) {
    MenuItem top = item(header);
    top.enabled = false;
    MenuItem running = item("default  \u21C6", MenuAction::pick);
    running.representedObject = "default";
    running.checked = true;
    running.image = ProfileColor::dotImage("default", false, false);
    running.toolTip = "Running \u2014 click to focus";
    MenuItem stopped = item(stoppedName, MenuAction::pick);
    // The name serves as both title and represented object, whereas the running profile's title
    // carries an arrow that its object lacks.
    stopped.representedObject = stoppedName;
    stopped.image = ProfileColor::dotImage(stoppedName, stoppedDimmed, false);
    stopped.toolTip = "Click to switch \u2022 Shift-click to open alongside";
    MenuItem manage = item("Manage Profiles\u2026", MenuAction::openManageWindow);
    manage.keyEquivalent = KeyEquivalent{",", true};
    MenuItem close = item("Close Profile");
    MenuItem closeDefault = item("default", MenuAction::closeProfile);
    closeDefault.representedObject = "default";
    close.submenu = std::vector<MenuItem>{closeDefault};
    MenuItem quit = item("Quit quillvesper", MenuAction::quitSelf);
    quit.keyEquivalent = KeyEquivalent{"q", true};
    // Eight entries; an insertion shifts the positions that tests use.
    return {top, MenuItem::separator(), running, stopped, MenuItem::separator(), manage, close, quit};
}

}  // namespace qv::test
