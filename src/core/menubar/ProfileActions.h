#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/claude/FailedStart.h"
#include "core/common/LifetimeToken.h"
#include "platform/MainQueue.h"
#include "platform/ProfileInfo.h"
#include "platform/ResolvedProfile.h"

namespace qv {

class ClaudeControl;
class LiveState;

// What can be done to one profile, the same from the tray menu and the command line: open it
// (focus it when it runs, else start it), switch to it (quit every other running profile
// first), or close it. Each ends in a reconciliation, which shows what really runs; a start that
// fails is told to the user through the handler the owner gives. `done`, when given, is called
// once the requests have been made and answered (a launch at once, a focus or quit when it
// completes), so that a command can end then.
class ProfileActions {
public:
    using Done = std::function<void()>;
    struct Ports {
        LiveState& liveState;
        ClaudeControl& claude;
        MainQueue& mainQueue;
    };

    // `currentInfos` is the caller's list; it is read at the moment of each action.
    // `startFailed` tells the user of a start that failed, in the owner's way.
    ProfileActions(Ports ports, const std::vector<ProfileInfo>& currentInfos, FailedStartHandler startFailed);
    ProfileActions(const ProfileActions&) = delete;
    ProfileActions& operator=(const ProfileActions&) = delete;

    // The first entry of the list with exactly this name.
    std::optional<ProfileInfo> entryNamed(const std::string& name) const;

    // Focuses the profile when it runs, else starts it.
    void openProfile(const ResolvedProfile& profile, Done done = {});
    // Focuses a running profile; otherwise quits every other running one and starts the
    // profile once all those quit requests have finished.
    void switchTo(const ResolvedProfile& profile, Done done = {});
    // Asks the entry's copy to quit; an entry that does not run is done at once.
    void close(const ProfileInfo& entry, Done done = {});

    static constexpr Delay reconcileDelayAfterLaunch{300};

private:
    // Queues a reconciliation; it does nothing once this object is gone.
    void reconcileAfter(Delay delay);

    Ports ports_;
    const std::vector<ProfileInfo>& currentInfos_;
    FailedStartHandler startFailed_;
    LifetimeToken<ProfileActions> lifetime_;
};

}  // namespace qv
