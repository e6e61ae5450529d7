#include "core/menubar/MenuActions.h"

#include "core/claude/ClaudeControl.h"
#include "core/live/LiveState.h"
#include "platform/Application.h"
#include "platform/ManageWindow.h"

namespace qv {

MenuActions::MenuActions(Ports ports, const std::vector<ProfileInfo>& currentInfos)
    : ports_(ports), currentInfos_(currentInfos), lifetime_(*this) {}

void MenuActions::perform(const MenuItem& item, bool alongside) {
    switch (item.action) {
        case MenuAction::none:
            return;
        case MenuAction::pick:
            return pick(item, alongside);
        case MenuAction::openAlongside:
            return openAlongside(item);
        case MenuAction::closeProfile:
            return closeProfile(item);
        case MenuAction::openManageWindow:
            return openManageWindow();
        case MenuAction::showAbout:
            return showAbout();
        case MenuAction::quitClaude:
            return quitClaude();
        case MenuAction::quitSelf:
            return quitSelf();
    }
}

std::optional<ProfileInfo> MenuActions::entryFor(const MenuItem& item) const {
    if (!item.representedObject) return std::nullopt;
    for (const auto& info : currentInfos_)
        if (info.profile.name == *item.representedObject) return info;
    return std::nullopt;  // for example, deleted since the menu was built
}

void MenuActions::reconcileAfter(Delay delay) {
    ports_.mainQueue.asyncAfter(delay, lifetime_.guard([](MenuActions& self) { self.ports_.liveState.reconcile(); }));
}

void MenuActions::pick(const MenuItem& item, bool alongside) {
    if (alongside) return openAlongside(item);
    const auto entry = entryFor(item);
    if (!entry) return;
    ports_.liveState.markActive(entry->profile.name);
    switchTo(entry->profile);
}

void MenuActions::openAlongside(const MenuItem& item) {
    const auto entry = entryFor(item);
    if (!entry) return;
    ports_.liveState.markActive(entry->profile.name);
    openProfile(entry->profile);
}

void MenuActions::openProfile(const ResolvedProfile& profile) {
    if (const auto pid = ports_.claude.pidFor(profile)) {
        ports_.claude.focus(*pid, lifetime_.guard([](MenuActions& self, bool) { self.reconcileAfter(Delay::zero()); }));
        return;
    }
    ports_.claude.launch(profile);
    reconcileAfter(reconcileDelayAfterLaunch);
}

void MenuActions::switchTo(const ResolvedProfile& profile) {
    std::vector<Pid> others;
    for (const auto& info : currentInfos_) {
        if (!info.running) continue;
        if (info.profile.name == profile.name) {
            openProfile(profile);  // already runs: focus it, quit nothing
            return;
        }
        if (info.pid) others.push_back(*info.pid);
    }
    if (others.empty()) {
        openProfile(profile);
        return;
    }

    // One countdown for all quit requests; whatever each one's outcome, the last
    // to finish starts the picked profile. A copy held open by its own dialog
    // keeps running, and the picked profile then runs beside it.
    auto remaining = std::make_shared<std::size_t>(others.size());
    for (const Pid pid : others) {
        ports_.claude.quit(pid, [weak = lifetime_.weak(), remaining, profile](QuitResult) {
            if (--*remaining != 0) return;
            MenuActions* self = weak.get();
            if (!self) return;
            self->ports_.mainQueue.async(
                self->lifetime_.guard([profile](MenuActions& alive) { alive.openProfile(profile); }));
        });
    }
}

void MenuActions::closeProfile(const MenuItem& item) {
    const auto entry = entryFor(item);
    if (!entry || !entry->pid) return;
    ports_.claude.quit(*entry->pid,
                       lifetime_.guard([](MenuActions& self, QuitResult) { self.reconcileAfter(Delay::zero()); }));
}

void MenuActions::openManageWindow() {
    ports_.manageWindow.update(currentInfos_);
    ports_.manageWindow.show(std::nullopt);
}

void MenuActions::showAbout() {
    ports_.manageWindow.update(currentInfos_);
    ports_.manageWindow.show(ManageWindow::Tab::about);
}

void MenuActions::quitClaude() {
    ports_.claude.quitAll(lifetime_.guard([](MenuActions& self) { self.reconcileAfter(Delay::zero()); }));
}

// Only the agent ends: no Claude copy is quit or touched, and the next start
// finds them again in the process table.
void MenuActions::quitSelf() { ports_.application.terminate(); }

}  // namespace qv
