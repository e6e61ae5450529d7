#include "core/claude/StartWatch.h"

#include <algorithm>
#include <utility>

#include "core/common/Retry.h"
#include "platform/TaskLauncher.h"

namespace qv {

struct StartWatch::Watched {
    ResolvedProfile profile;
    std::string program;
    Pid pid = 0;
    FailedStartHandler failed;
    std::optional<ProcessEnd> end;
    // The copy seen running for the profile during the watch, and at how many looks in a row:
    // a program that dies a moment after its start is seen once.
    std::optional<Pid> seenCopy;
    int sightings = 0;
    bool settled = false;

    static constexpr int sightingsToBeUp = 2;
    bool pending() const { return !settled && sightings < sightingsToBeUp; }
    FailedStart failure(FailedStart::Kind kind, std::vector<std::string> lastErrorLines) const {
        return FailedStart{kind, profile.name, program, {}, end, std::move(lastErrorLines)};
    }
};

StartWatch::StartWatch(MainQueue& mainQueue, TaskLauncher& launcher, CopyFor copyFor)
    : mainQueue_(mainQueue), launcher_(launcher), copyFor_(std::move(copyFor)), lifetime_(*this) {}

bool StartWatch::launch(const ResolvedProfile& profile, const LaunchPlan& plan, FailedStartHandler failed) {
    if (!failed) return static_cast<bool>(launcher_.launch(plan));
    auto watched = std::make_shared<Watched>();
    watched->profile = profile;
    watched->program = plan.executable;
    watched->failed = std::move(failed);
    const LaunchResult result =
        launcher_.launch(plan, lifetime_.guard([watched](StartWatch& self, const ProcessEnd& end) {
            self.ended(watched, end);
        }));
    if (!result) {
        watched->failed(FailedStart{FailedStart::Kind::notStarted, profile.name, plan.executable, result.error, {}, {}});
        return false;
    }
    watched->pid = *result.pid;
    std::erase_if(watching_, [](const auto& weak) { return weak.expired(); });
    watching_.push_back(watched);
    // Looks for the copy until it is seen; the watch runs its whole length, for an end within it.
    retryEvery<bool>(
        mainQueue_, checkInterval, checks, lifetime_.alive(),
        [this, watched]() -> std::optional<bool> {
            if (watched->settled) return true;
            if (!watched->pending()) return std::nullopt;
            const auto copy = copyFor_(watched->profile);
            if (!copy) {
                watched->sightings = 0;
                return std::nullopt;
            }
            if (!watched->seenCopy) watched->seenCopy = copy;
            if (++watched->sightings == Watched::sightingsToBeUp) tellIfNonePending();
            return std::nullopt;
        },
        [this, watched](std::optional<bool>) { watchPassed(watched); });
    return true;
}

void StartWatch::quitRequested(Pid pid) {
    // A copy: settling one takes it out of the list.
    for (const auto& weak : std::vector(watching_))
        if (const auto watched = weak.lock(); watched && (watched->pid == pid || watched->seenCopy == pid))
            settle(*watched);
}

void StartWatch::whenSettled(std::function<void()> then) {
    if (!anyPending()) return then();
    whenSettled_.push_back(std::move(then));
}

bool StartWatch::anyPending() const {
    return std::ranges::any_of(watching_, [](const auto& weak) {
        const auto watched = weak.lock();
        return watched && watched->pending();
    });
}

void StartWatch::tellIfNonePending() {
    if (anyPending()) return;
    // Called last, from a list of their own: one of them may start another copy.
    for (auto& then : std::exchange(whenSettled_, {})) then();
}

void StartWatch::settle(Watched& watched, std::optional<FailedStart> failure) {
    if (watched.settled) return;
    // First: the handler may wait for the user, while the watch's checks come due.
    watched.settled = true;
    if (failure) watched.failed(*failure);
    std::erase_if(watching_, [](const auto& weak) {
        const auto other = weak.lock();
        return !other || other->settled;
    });
    tellIfNonePending();
}

void StartWatch::ended(const std::shared_ptr<Watched>& watched, const ProcessEnd& end) {
    if (watched->settled) return;
    watched->end = end;
    // Another process is the copy: the one handed over to, or a launcher's child.
    if (copyFor_(watched->profile)) return settle(*watched);
    if (end.exitStatus == 0) {
        // Ended well: a copy that came and was quit; else a launcher whose Claude may still be
        // on its way, judged when the watch passes.
        if (watched->seenCopy) settle(*watched);
        return;
    }
    settle(*watched, watched->failure(FailedStart::Kind::endedAtOnce, end.lastErrorLines));
}

void StartWatch::watchPassed(const std::shared_ptr<Watched>& watched) {
    if (watched->settled) return;
    if (watched->seenCopy || copyFor_(watched->profile)) return settle(*watched);
    settle(*watched, watched->failure(FailedStart::Kind::neverClaude,
                                      watched->end ? watched->end->lastErrorLines : launcher_.lastErrorLines(watched->pid)));
}

}  // namespace qv
