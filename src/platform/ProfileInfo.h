#pragma once

#include <optional>

#include "platform/Pid.h"
#include "platform/ResolvedProfile.h"

namespace qv {

// One profile with its running state; pid is present exactly when running.
struct ProfileInfo {
    ResolvedProfile profile;
    bool running = false;
    std::optional<Pid> pid;
    friend bool operator==(const ProfileInfo&, const ProfileInfo&) = default;
};

}  // namespace qv
