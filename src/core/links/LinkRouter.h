#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/ProfileInfo.h"
#include "platform/MainQueue.h"

namespace qv {

// Where a link goes.
struct LinkRoute {
    enum class Kind {
        startDefault,  // nothing runs: start "default" with the link, as the desktop would
        handOver,      // to the running copy of `profile`
        ask,           // the user picks one of `choices`
    };
    Kind kind = Kind::startDefault;
    ResolvedProfile profile;
    // The running profiles, the most recently active first, then those never seen active.
    std::vector<ResolvedProfile> choices;
    friend bool operator==(const LinkRoute&, const LinkRoute&) = default;
};

// Decides which copy of Claude a link belongs to: the one that came to the front last,
// as long as that was recent. A sign-in link comes back from the browser a little
// while after the user pressed "Sign in" in that copy; after longer, the link may as
// well be a click somewhere else, and with several copies running the user is asked.
namespace LinkRouter {

using namespace std::chrono_literals;
inline constexpr Delay recentActivation = 5min;

// `infos` as live state lists them (default first); `activations` the time each profile's
// copy last came to the front, on the same clock as `now`.
LinkRoute route(const std::vector<ProfileInfo>& infos, const std::map<std::string, Delay>& activations,
                Delay now, const ResolvedProfile& defaultProfile);

}  // namespace LinkRouter

}  // namespace qv
