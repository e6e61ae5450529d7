/*
 * Keeps a map from profile name to the clock time its copy last came to the front. An activation
 * notice passes through handle, which drops other programs, turns the pid into a profile name with
 * profileOf, and stamps it through record. The copy found in front at construction waits as a bare
 * pid and time until a read or a Claude activation resolves it.
 */
#include "core/live/ActivationHistory.h"

#include "core/claude/ClaudeControl.h"
#include "core/live/RunningProfiles.h"
#include "core/profiles/ProfileStore.h"

namespace qv {

ActivationHistory::ActivationHistory(Workspace& workspace, ProfileStore& store, ClaudeControl& claude,
                                     const Clock& clock)
    : store_(store), claude_(claude), workspace_(workspace), clock_(clock),
      lifetime_(*this) {
    observer_ = workspace_.addObserver(
        WorkspaceEvent::didActivate,
        lifetime_.guard([](ActivationHistory& self, const WorkspaceNotification& notification) {
            self.handle(notification);
        }));
    // The copy in front when the agent starts was, as far as anyone can tell, activated now.
    if (const auto pid = workspace_.frontmostApplicationPid())
        if (const auto app = workspace_.runningApplication(*pid))
            if (const auto executable = app->executablePath(); executable && claude_.isClaudeExecutable(*executable))
                frontAtStart_.emplace(*pid, clock_.now());
}

ActivationHistory::~ActivationHistory() { workspace_.removeObserver(observer_); }

void ActivationHistory::record(const std::string& name) { times_[name] = clock_.now(); }

std::optional<Delay> ActivationHistory::lastActivation(const std::string& name) const {
    takeFrontAtStart();
    const auto it = times_.find(name);
    if (it == times_.end()) return std::nullopt;
    return it->second;
}

// The reference is to the live map, so later activations show through it.
const std::map<std::string, Delay>& ActivationHistory::times() const {
    takeFrontAtStart();
    return times_;
}

void ActivationHistory::takeFrontAtStart() const {
    if (!frontAtStart_) return;
    // Emptied before the lookup, so a pid that matches no profile is not tried again. With a start
    // at 10 s and a record at 40 s, try_emplace leaves 40 s.
    const auto [pid, at] = *std::exchange(frontAtStart_, std::nullopt);
    // A profile activated since keeps its later time.
    if (const auto name = profileOf(pid)) times_.try_emplace(*name, at);
}

std::optional<std::string> ActivationHistory::profileOf(Pid pid) const {
    const std::vector<ResolvedProfile> profiles = store_.loadAll();
    // Matching keeps one pid per profile, so a second process on the same data directory yields no
    // name here.
    for (const ProfileInfo& info : matchRunningProfiles(profiles, claude_.runningInstances(profiles)))
        if (info.pid == pid) return info.profile.name;
    return std::nullopt;
}

void ActivationHistory::handle(const WorkspaceNotification& notification) {
    if (!notification.application || !notification.application->executablePath) return;
    if (!claude_.isClaudeExecutable(*notification.application->executablePath)) return;
    takeFrontAtStart();
    if (const auto name = profileOf(notification.application->pid)) record(*name);
}

}  // namespace qv
