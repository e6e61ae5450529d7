#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/claude/FailedStart.h"
#include "core/common/LifetimeToken.h"
#include "platform/LaunchPlan.h"
#include "platform/MainQueue.h"
#include "platform/Pid.h"
#include "platform/ResolvedProfile.h"

namespace qv {

class TaskLauncher;

// Starts a copy and watches it for its first seconds, telling the start's handler, once, when
// it does not come up: the program cannot be run; it ends within the watch, by a signal or with
// a status other than 0, while no copy runs for the profile; or the watch passes and no Claude
// Desktop main process has run for the profile. A copy may come up and the started process end
// with 0 all the same: a second start that hands its arguments to the copy already running on
// the profile's data directory, a launcher once it has started Claude, a copy quit soon after.
// A copy this agent asks to quit is watched no more.
class StartWatch {
public:
    // The Claude Desktop main process running for the profile now, if any.
    using CopyFor = std::function<std::optional<Pid>(const ResolvedProfile&)>;

    static constexpr Delay checkInterval{500};
    // Further looks after the first: ten seconds in all.
    static constexpr int checks = 20;

    StartWatch(MainQueue& mainQueue, TaskLauncher& launcher, CopyFor copyFor);
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // True when the process started. Without a handler the start is not watched.
    bool launch(const ResolvedProfile& profile, const LaunchPlan& plan, FailedStartHandler failed);
    // The agent asks this process to quit: however it ends now, it was asked to.
    void quitRequested(Pid pid);
    // Calls `then` once every start watched has come up (its copy seen at two looks in a row,
    // though the watch goes on) or been settled: at once when none is pending.
    void whenSettled(std::function<void()> then);

private:
    struct Watched;

    // Nothing more to do for it: it came up or was asked to quit, or its failure is told now.
    void settle(Watched& watched, std::optional<FailedStart> failure = std::nullopt);
    bool anyPending() const;
    void tellIfNonePending();

    void ended(const std::shared_ptr<Watched>& watched, const ProcessEnd& end);
    void watchPassed(const std::shared_ptr<Watched>& watched);

    MainQueue& mainQueue_;
    TaskLauncher& launcher_;
    CopyFor copyFor_;
    // The starts being watched; those settled since are dropped as they are come across.
    std::vector<std::weak_ptr<Watched>> watching_;
    std::vector<std::function<void()>> whenSettled_;
    // Checks and ends told later do nothing once the object is gone.
    LifetimeToken<StartWatch> lifetime_;
};

}  // namespace qv
