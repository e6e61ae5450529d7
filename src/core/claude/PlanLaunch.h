#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/LaunchPlan.h"
#include "platform/ResolvedProfile.h"

namespace qv {

// The desktop identity each profile but "default" gives its copies: with `perProfile` its
// application id (DesktopIdentity's) in CHROME_DESKTOP, and where copies run through X11
// (`windowClass`) also as "--class=", after everything else.
struct LaunchIdentity {
    bool perProfile = false;
    bool windowClass = false;
};

// What every start on this desktop is made from, besides the profile.
struct LaunchSetting {
    // The installation's program, or the wrapper, launcher or image that starts it.
    std::string executable;
    // The agent's own environment, which a copy with changes of its own starts from.
    Environment agentEnvironment;
    // What the desktop needs after a copy's arguments (the XWayland option, say).
    std::vector<std::string> desktopArguments;
    LaunchIdentity identity{};
};

// What one start asks for besides: arguments after the profile's own (a link, say), each passed
// as it is, and a variable set for this start only (an activation token).
struct LaunchRequest {
    std::vector<std::string> arguments;
    std::optional<std::pair<std::string, std::string>> variable;
};

// How a copy of Claude Desktop is started for the profile: the one place a start's folders,
// arguments and environment are decided. "default" is the untouched install: no folders, none of
// its own arguments and, unless the request sets a variable, the agent's environment as it is.
// Any other profile gets both its folders, "--user-data-dir=" with its data folder first, and
// CLAUDE_CONFIG_DIR naming its Claude Code folder in place of any the agent has.
LaunchPlan planLaunch(const ResolvedProfile& profile, const LaunchSetting& setting,
                      const LaunchRequest& request = {});

}  // namespace qv
