#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace qv {

// What choosing a menu item does; the controller dispatches it.
// openAlongside opens a profile beside the running ones, as a Shift-click on it does, for
// menus that cannot tell whether Shift was held.
enum class MenuAction {
    none,
    pick,
    openAlongside,
    closeProfile,
    openManageWindow,
    showAbout,
    quitClaude,
    quitSelf
};

struct KeyEquivalent {
    std::string key;
    bool command = true;  // Command on macOS; Ctrl on Linux.
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

struct MenuItem {
    bool isSeparator = false;
    std::string title;
    bool enabled = true;
    MenuAction action = MenuAction::none;
    std::optional<KeyEquivalent> keyEquivalent;
    std::optional<std::string> representedObject;
    std::optional<ImageDescription> image;
    bool checked = false;
    std::optional<std::string> toolTip;
    // Present when the item opens a submenu.
    std::optional<std::vector<MenuItem>> submenu;

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

class Menu {
public:
    virtual ~Menu() = default;
    virtual void removeAllItems() = 0;
    virtual void addItem(const MenuItem& item) = 0;
};

}  // namespace qv
