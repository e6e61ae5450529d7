/*
 * Stands in for a tray item, its menu and the desktop's light or dark setting. Setters store the
 * last value they were given, and the code under test leaves its handlers here. A test then plays
 * the user: open runs the update handler and hands back the rebuilt items, choose passes one of
 * them to the action handler, and change switches the appearance.
 */
#pragma once

#include <vector>

#include "platform/Appearance.h"
#include "platform/StatusItem.h"
#include "tests/support/MenuPrinters.h"

namespace qv::test {

class FakeMenu : public Menu {
public:
    void removeAllItems() override {
        items.clear();
        // Counts rebuilds, even those that end with the same items.
        ++emptied;
    }
    void addItem(const MenuItem& item) override { items.push_back(item); }
    std::vector<MenuItem> items;
    int emptied = 0;
};

class FakeStatusItem : public StatusItem {
public:
    bool hasButton() const override { return buttonPresent; }
    bool menuReportsModifiers() const override { return reportsModifiers; }
    void setImage(const ImageDescription& description) override { image = description; }
    void setTitle(const std::vector<TitleRun>& runs) override { title = runs; }
    void setToolTip(const std::optional<std::string>& text) override { toolTip = text; }
    Menu& menu() override { return fakeMenu; }
    void setMenuNeedsUpdate(std::function<void()> handler) override { menuNeedsUpdate = std::move(handler); }
    void setActionHandler(std::function<void(const MenuItem&, bool alongside)> handler) override {
        actionHandler = std::move(handler);
    }

    // What a person sees when clicking the item: the menu rebuilt just before it opens.
    const std::vector<MenuItem>& open() {
        if (menuNeedsUpdate) menuNeedsUpdate();
        // Refers to the live list, so the next rebuild replaces the items under it; copy an item
        // that is needed for longer.
        return fakeMenu.items;
    }
    // `alongside`: chosen with Shift held.
    void choose(const MenuItem& item, bool alongside = false) {
        if (actionHandler) actionHandler(item, alongside);
    }

    bool buttonPresent = true;
    bool reportsModifiers = true;
    std::optional<ImageDescription> image;
    std::vector<TitleRun> title;
    std::optional<std::string> toolTip;
    FakeMenu fakeMenu;
    std::function<void()> menuNeedsUpdate;
    std::function<void(const MenuItem&, bool alongside)> actionHandler;
};

class FakeAppearance : public Appearance {
public:
    bool isDark() const override { return dark; }
    void setChangeHandler(std::function<void()> handler) override { onChange = std::move(handler); }
    void change(bool toDark) {
        // Set before the handler runs, so that a handler asking isDark gets the new value.
        dark = toDark;
        if (onChange) onChange();
    }
    bool dark = false;
    std::function<void()> onChange;
};

}  // namespace qv::test
