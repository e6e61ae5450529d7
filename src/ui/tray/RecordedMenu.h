#pragma once

#include <vector>

#include "platform/Menu.h"

namespace qv {

// A menu that passes every call on to another and keeps the items it was given, so the
// same contents can also be offered elsewhere (exported to a panel).
class RecordedMenu : public Menu {
public:
    explicit RecordedMenu(Menu& target) : target_(target) {}

    void removeAllItems() override {
        items_.clear();
        target_.removeAllItems();
    }
    void addItem(const MenuItem& item) override {
        items_.push_back(item);
        target_.addItem(item);
    }

    const std::vector<MenuItem>& items() const { return items_; }

private:
    Menu& target_;
    std::vector<MenuItem> items_;
};

}  // namespace qv
