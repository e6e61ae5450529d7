#pragma once

#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace qv::test {

// A login item whose status the test sets; a change succeeds (and sets the status) unless an
// error is queued for it.
class FakeLoginItems : public LoginItems {
public:
    LoginItemStatus status() const override {
        ++statusReads;
        return current;
    }
    void registerItem() override {
        ++registrations;
        if (registerError) throw LoginItemError(*registerError);
        current = LoginItemStatus::enabled;
    }
    void unregisterItem() override {
        ++unregistrations;
        if (unregisterError) throw LoginItemError(*unregisterError);
        current = LoginItemStatus::notRegistered;
    }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    mutable int statusReads = 0;
    int registrations = 0;
    int unregistrations = 0;
};

}  // namespace qv::test
