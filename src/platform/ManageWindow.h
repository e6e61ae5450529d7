#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/ProfileInfo.h"

namespace qv {

// The Manage window as the menu-bar controller sees it.
class ManageWindow {
public:
    enum class Tab { profiles = 0, settings = 1, about = 2 };

    virtual ~ManageWindow() = default;
    virtual void update(const std::vector<ProfileInfo>& infos) = 0;
    virtual void show(std::optional<Tab> tab) = 0;
    virtual void setOnProfilesChanged(std::function<void()> callback) = 0;
    virtual void setOnOverlayStyleChanged(std::function<void()> callback) = 0;
};

}  // namespace qv
