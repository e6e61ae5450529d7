#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Image.h"
#include "platform/Menu.h"

namespace qv {

// One coloured run of the status title. Without a colour the run takes the
// appearance's label colour.
struct TitleRun {
    std::string text;
    std::optional<Color> color;
    friend bool operator==(const TitleRun&, const TitleRun&) = default;
};

// The agent's item in the menu bar (the tray on Linux).
class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual bool hasButton() const = 0;
    virtual void setImage(const ImageDescription& image) = 0;
    virtual void setTitle(const std::vector<TitleRun>& runs) = 0;
    virtual void setToolTip(const std::optional<std::string>& toolTip) = 0;

    // Whether the keys held when a menu item is chosen reach the agent. Where they do not
    // (a menu the panel draws, on a display server that keeps the keyboard to itself), the
    // menu offers what Shift does as items of its own.
    virtual bool menuReportsModifiers() const { return true; }

    // The item's menu; a click on the item opens it.
    virtual Menu& menu() = 0;
    // Called just before the menu opens, so that it can be rebuilt.
    virtual void setMenuNeedsUpdate(std::function<void()> handler) = 0;
    // Called when an item with an action is chosen; `alongside` when Shift was held in the
    // click that chose it.
    virtual void setActionHandler(std::function<void(const MenuItem&, bool alongside)> handler) = 0;
};

}  // namespace qv
