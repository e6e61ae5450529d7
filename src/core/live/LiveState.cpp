#include "core/live/LiveState.h"

#include "core/claude/ClaudeControl.h"
#include "core/live/RunningProfiles.h"
#include "core/profiles/ProfileStore.h"

namespace qv {

namespace {

constexpr WorkspaceEvent observedEvents[] = {WorkspaceEvent::didLaunch, WorkspaceEvent::didTerminate,
                                             WorkspaceEvent::didActivate, WorkspaceEvent::didHide,
                                             WorkspaceEvent::didUnhide};

}  // namespace

LiveState::LiveState(Workspace& workspace, ProfileStore& store, ClaudeControl& claude)
    : workspace_(workspace), store_(store), claude_(claude), lifetime_(*this) {
    for (const WorkspaceEvent event : observedEvents) {
        // Made afresh for each event, since the registration takes the callback over by move.
        auto observer = lifetime_.guard(
            [](LiveState& self, const WorkspaceNotification& notification) { self.handle(notification); });
        observers_.push_back(workspace_.addObserver(event, std::move(observer)));
    }
}

// Removes every token the constructor stored, one for each observed event.
LiveState::~LiveState() {
    for (const ObserverToken token : observers_) workspace_.removeObserver(token);
}

void LiveState::handle(const WorkspaceNotification& notification) {
    if (!notification.application || !notification.application->executablePath) return;
    // The kernel reports the program with links resolved, as the installation keeps it.
    if (claude_.isClaudeExecutable(*notification.application->executablePath)) reconcile();
}

void LiveState::reconcile() {
    std::vector<ResolvedProfile> profiles = store_.loadAll();
    // The collisions follow from the profiles alone: found again only when these changed.
    if (!checkedProfiles_ || *checkedProfiles_ != profiles) {
        collisions_ = ProfileStore::findCollisions(profiles);
        checkedProfiles_ = profiles;
    }
    const std::vector<DirCollision>& collisions = collisions_;
    if (!collisions.empty()) {
        // No picture while two profiles share a directory: the delegate keeps its last list.
        if (auto delegate = delegate_.lock()) delegate->liveStateFoundCollisions(collisions);
        return;
    }

    const std::vector<RunningClaude> running = claude_.runningInstances(profiles);
    const std::vector<ProfileInfo> infos = matchRunningProfiles(std::move(profiles), running);
    if (auto delegate = delegate_.lock()) delegate->liveStateDidChange(infos);
}

}  // namespace qv
