/*
 * Carries out the item chosen in the status menu. perform() picks a method by the item's action,
 * and the profile methods find the entry again by name in the caller's list before handing it to
 * ProfileActions, which focuses, launches or quits copies and queues the reconciliation. Opening
 * the window, quitting all copies and ending the agent go straight to the ports, which this object
 * refers to but does not own.
 */
#include "core/menubar/MenuActions.h"

#include "core/claude/ClaudeControl.h"
#include "core/claude/FailedStartReport.h"
#include "core/live/LiveState.h"
#include "platform/Application.h"
#include "platform/ManageWindow.h"

namespace qv {

MenuActions::MenuActions(Ports ports, const std::vector<ProfileInfo>& currentInfos)
    : ports_(ports),
      currentInfos_(currentInfos),
      profiles_(ProfileActions::Ports{ports.liveState, ports.claude, ports.mainQueue}, currentInfos,
                [&alerts = ports.alerts](const FailedStart& failed) {
                    // `alerts` is bound to the presenter itself, not to the by-value `ports`
                    // parameter, so it stays valid after the constructor returns.
                    alerts.runModal(FailedStartReport::alert(failed));
                }),
      lifetime_(*this) {}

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
    // None, for example, when the profile was deleted after the menu was built.
    return profiles_.entryNamed(*item.representedObject);
}

void MenuActions::reconcileAfter(Delay delay) {
    ports_.mainQueue.asyncAfter(delay, lifetime_.guard([](MenuActions& self) { self.ports_.liveState.reconcile(); }));
}

void MenuActions::pick(const MenuItem& item, bool alongside) {
    if (alongside) return openAlongside(item);
    const auto entry = entryFor(item);
    if (!entry) return;
    // Marked at the click, before any copy is quit or started, so the mark moves even if the start
    // then fails.
    ports_.liveState.markActive(entry->profile.name);
    switchTo(entry->profile);
}

void MenuActions::openAlongside(const MenuItem& item) {
    const auto entry = entryFor(item);
    if (!entry) return;
    ports_.liveState.markActive(entry->profile.name);
    openProfile(entry->profile);
}

void MenuActions::closeProfile(const MenuItem& item) {
    const auto entry = entryFor(item);
    // An entry without a pid stops here, and close() returns at once for one that is not running;
    // neither path queues a reconciliation.
    if (!entry || !entry->pid) return;
    profiles_.close(*entry);
}

void MenuActions::openManageWindow() {
    // The window gets the present list before it is shown; std::nullopt then asks for no
    // particular tab.
    ports_.manageWindow.update(currentInfos_);
    ports_.manageWindow.show(std::nullopt);
}

void MenuActions::showAbout() {
    ports_.manageWindow.update(currentInfos_);
    ports_.manageWindow.show(ManageWindow::Tab::about);
}

void MenuActions::quitClaude() {
    // Reconciles only once quitAll reports back, and through the queue rather than inside its
    // callback; the guard drops the call if this object has gone by then.
    ports_.claude.quitAll(lifetime_.guard([](MenuActions& self) { self.reconcileAfter(Delay::zero()); }));
}

// Only the agent ends: no Claude copy is quit or touched, and the next start
// finds them again in the process table.
void MenuActions::quitSelf() { ports_.application.terminate(); }

}  // namespace qv
