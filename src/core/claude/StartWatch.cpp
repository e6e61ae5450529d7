#include "core/claude/StartWatch.h"

#include "core/common/Retry.h"
#include "platform/TaskLauncher.h"

namespace qv {

struct StartWatch::Watched {
    ResolvedProfile profile;
    std::string program;
    Pid pid = 0;
    FailedStartHandler failed;
    std::optional<ProcessEnd> end;
    // The copy seen running for the profile during the watch.
    std::optional<Pid> seenCopy;
    // It came up, was asked to quit, or its failure was told: nothing more to do.
    bool settled = false;

    void tell(FailedStart::Kind kind, std::vector<std::string> lastErrorLines) {
        settled = true;
        failed(FailedStart{kind, profile.name, program, {}, end, std::move(lastErrorLines)});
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
        watched->settled = true;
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
            if (!watched->seenCopy) watched->seenCopy = copyFor_(watched->profile);
            return std::nullopt;
        },
        [this, watched](std::optional<bool>) { watchPassed(watched); });
    return true;
}

void StartWatch::quitRequested(Pid pid) {
    for (const auto& weak : watching_)
        if (const auto watched = weak.lock(); watched && (watched->pid == pid || watched->seenCopy == pid))
            watched->settled = true;
}

void StartWatch::ended(const std::shared_ptr<Watched>& watched, const ProcessEnd& end) {
    if (watched->settled) return;
    watched->end = end;
    // Another process is the copy: the one handed over to, or a launcher's child.
    if (copyFor_(watched->profile)) {
        watched->settled = true;
        return;
    }
    if (end.exitStatus == 0) {
        // Ended well: a copy that came and was quit; else a launcher whose Claude may still be
        // on its way, judged when the watch passes.
        if (watched->seenCopy) watched->settled = true;
        return;
    }
    watched->tell(FailedStart::Kind::endedAtOnce, end.lastErrorLines);
}

void StartWatch::watchPassed(const std::shared_ptr<Watched>& watched) {
    if (watched->settled) return;
    if (watched->seenCopy || copyFor_(watched->profile)) {
        watched->settled = true;
        return;
    }
    watched->tell(FailedStart::Kind::neverClaude,
                  watched->end ? watched->end->lastErrorLines : launcher_.lastErrorLines(watched->pid));
}

}  // namespace qv
