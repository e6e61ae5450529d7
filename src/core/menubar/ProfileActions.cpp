#include "core/menubar/ProfileActions.h"

#include <memory>

#include "core/claude/ClaudeControl.h"
#include "core/live/LiveState.h"

namespace qv {

namespace {

void finish(const ProfileActions::Done& done) {
    if (done) done();
}

}  // namespace

ProfileActions::ProfileActions(Ports ports, const std::vector<ProfileInfo>& currentInfos,
                               FailedStartHandler startFailed)
    : ports_(ports), currentInfos_(currentInfos), startFailed_(std::move(startFailed)), lifetime_(*this) {}

std::optional<ProfileInfo> ProfileActions::entryNamed(const std::string& name) const {
    for (const auto& info : currentInfos_)
        if (info.profile.name == name) return info;
    return std::nullopt;
}

void ProfileActions::reconcileAfter(Delay delay) {
    ports_.mainQueue.asyncAfter(delay,
                                lifetime_.guard([](ProfileActions& self) { self.ports_.liveState.reconcile(); }));
}

void ProfileActions::openProfile(const ResolvedProfile& profile, Done done) {
    if (ports_.claude.pidFor(profile)) {
        // By the profile: a copy whose windows are out of reach is raised by starting it again.
        ports_.claude.focus(profile, lifetime_.guard([done](ProfileActions& self, bool) {
            self.reconcileAfter(Delay::zero());
            finish(done);
        }));
        return;
    }
    // Nothing started: no copy to give time to show.
    const bool started = ports_.claude.launch(profile, {}, startFailed_);
    reconcileAfter(started ? reconcileDelayAfterLaunch : Delay::zero());
    finish(done);
}

void ProfileActions::switchTo(const ResolvedProfile& profile, Done done) {
    std::vector<ResolvedProfile> others;
    for (const auto& info : currentInfos_) {
        if (!info.running) continue;
        if (info.profile.name == profile.name) {
            openProfile(profile, std::move(done));  // already runs: focus it, quit nothing
            return;
        }
        others.push_back(info.profile);
    }
    if (others.empty()) {
        openProfile(profile, std::move(done));
        return;
    }

    // One countdown for all quit requests; whatever each one's outcome, the last
    // to finish starts the picked profile. A copy held open by its own dialog
    // keeps running, and the picked profile then runs beside it.
    auto remaining = std::make_shared<std::size_t>(others.size());
    for (const ResolvedProfile& other : others) {
        ports_.claude.quit(other, [weak = lifetime_.weak(), remaining, profile, done](QuitResult) {
            if (--*remaining != 0) return;
            ProfileActions* self = weak.get();
            if (!self) return;
            self->ports_.mainQueue.async(self->lifetime_.guard(
                [profile, done](ProfileActions& alive) { alive.openProfile(profile, done); }));
        });
    }
}

void ProfileActions::close(const ProfileInfo& entry, Done done) {
    if (!entry.running) return finish(done);
    // By the profile: the entry's pid is as old as the list the user chose from.
    ports_.claude.quit(entry.profile, lifetime_.guard([done](ProfileActions& self, QuitResult) {
        self.reconcileAfter(Delay::zero());
        finish(done);
    }));
}

}  // namespace qv
