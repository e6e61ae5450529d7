/*
 * Asks which profiles to start and launches the ticked ones. show() runs the whole exchange in
 * order: an optional alert about the missing application, the picker built by describe(), one
 * launch per ticked box, then a single queued reconciliation. The profile list, the boxes and the
 * returned states are matched by index alone, so all three must keep the same order.
 */
#include "core/menubar/StartupPicker.h"

#include "core/claude/ClaudeControl.h"
#include "core/claude/FailedStartReport.h"
#include "core/live/LiveState.h"

namespace qv {

StartupPicker::StartupPicker(AlertPresenter& alerts, LiveState& liveState, ClaudeControl& claude,
                             MainQueue& mainQueue)
    : alerts_(alerts),
      liveState_(liveState),
      claude_(claude),
      mainQueue_(mainQueue),
      lifetime_(*this) {}

AlertDescription StartupPicker::describe(const std::vector<ProfileInfo>& infos,
                                         const std::string& lastActiveName) {
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Start Claude";
    alert.informativeText = "Nothing is running. Choose which profiles to start:";
    // The accepting button comes first, because show() goes on only when the answer is
    // firstButtonResponse; describeNotFound() relies on the same order.
    alert.buttons = {"Start", "Cancel"};
    alert.showsApplicationIcon = true;

    const std::size_t n = infos.size();
    // Three profiles, for example, give an area of 240 by 66.
    alert.accessorySize = {rowWidth, static_cast<double>(n) * rowHeight};
    for (std::size_t i = 0; i < n; ++i) {
        AlertCheckbox box;
        box.title = infos[i].profile.name;
        // Rows are counted up from the bottom, so of three profiles the first lies at y = 44, the
        // second at 22 and the third at 0. The unsigned subtraction cannot wrap, as i stays below
        // n.
        box.frame = {{0, static_cast<double>(n - 1 - i) * rowHeight}, {rowWidth, rowHeight}};
        // A last-active name that matches no entry leaves all boxes unticked.
        box.checked = infos[i].profile.name == lastActiveName;
        alert.checkboxes.push_back(std::move(box));
    }
    return alert;
}

AlertDescription StartupPicker::describeNotFound() {
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Claude Desktop wasn't found";
    alert.informativeText =
        "quillvesper starts copies of Claude Desktop, which isn't installed where it looks. Install Claude "
        "Desktop (its Debian package, or its AppImage in ~/Applications), or locate it if it lies elsewhere.";
    alert.buttons = {"Locate\u2026", "Cancel"};
    return alert;
}

// The list is taken by value, so its entries still match the boxes if the caller's own list
// changes while an alert is open.
void StartupPicker::show(std::vector<ProfileInfo> infos) {
    if (infos.empty()) return;
    // Without Claude there is nothing to start: say so first, and offer to look for it.
    if (!claude_.isInstalled()) {
        if (alerts_.runModal(describeNotFound()).response != firstButtonResponse) return;
        if (!claude_.promptForAppLocation()) return;
    }
    const AlertDescription alert = describe(infos, liveState_.lastActiveName());
    const AlertAnswer answer = alerts_.runModal(alert);
    if (answer.response != firstButtonResponse) return;  // "Cancel": nothing started, nothing queued

    // Launched one after another without waiting; the last ticked ends as last-active.
    for (std::size_t i = 0; i < alert.checkboxes.size() && i < answer.checkboxStates.size(); ++i) {
        // The loop also stops at the end of the shorter list, so a box without a returned state
        // counts as unticked.
        if (!answer.checkboxStates[i]) continue;
        const ProfileInfo& entry = infos[i];  // names are unique: box i stands for entry i
        // The launch result is not consulted, so a profile whose start fails is still marked.
        liveState_.markActive(entry.profile.name);
        claude_.launch(entry.profile, {}, [&alerts = alerts_](const FailedStart& failed) {
            alerts.runModal(FailedStartReport::alert(failed));
        });
    }
    // Queued once for the whole batch, counted from the last launch call, and also when no box was
    // ticked.
    mainQueue_.asyncAfter(reconcileDelay, lifetime_.guard([](StartupPicker& self) { self.liveState_.reconcile(); }));
}

}  // namespace qv
