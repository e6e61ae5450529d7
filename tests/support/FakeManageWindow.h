#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ManageWindow.h"

namespace qv::test {

// The Manage window as a record of what it was given and asked to do.
class FakeManageWindow : public ManageWindow {
public:
    void update(const std::vector<ProfileInfo>& infos) override {
        updates.push_back(infos);
        calls.push_back("update");
    }
    void show(std::optional<Tab> tab) override {
        shown.push_back(tab);
        calls.push_back("show");
    }
    void setOnProfilesChanged(std::function<void()> callback) override {
        onProfilesChanged = std::move(callback);
    }
    void setOnOverlayStyleChanged(std::function<void()> callback) override {
        onOverlayStyleChanged = std::move(callback);
    }

    // What the Profiles tab does after creating or deleting a profile.
    void profilesChanged() {
        if (onProfilesChanged) onProfilesChanged();
    }
    // What the Settings tab does after storing a new tag style.
    void overlayStyleChanged() {
        if (onOverlayStyleChanged) onOverlayStyleChanged();
    }

    std::vector<std::vector<ProfileInfo>> updates;
    std::vector<std::optional<Tab>> shown;
    // "update" and "show", in the order they were called.
    std::vector<std::string> calls;
    std::function<void()> onProfilesChanged;
    std::function<void()> onOverlayStyleChanged;
};

}  // namespace qv::test
