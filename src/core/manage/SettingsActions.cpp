/*
 * Connects the Settings tab's controls to the services behind the ports. State is read from a
 * service at the moment of the call and changes go straight to it, so no copy of a setting can
 * grow stale here. A manual update check may finish on another thread; its outcome is moved to the
 * main queue, where the progress state is cleared before the alert opens.
 */
#include "core/manage/SettingsActions.h"

#include "core/manage/LaunchAtLogin.h"
#include "core/tags/WindowOverlayPosition.h"
#include "core/update/UpdateChecker.h"
#include "platform/Alert.h"
#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"

namespace qv {

namespace {

// Shows the outcome of a check on request.
void showOutcome(const UpdateChecker::Outcome& outcome, AlertPresenter& alerts, Workspace& workspace) {
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    if (const auto* available = std::get_if<UpdateChecker::UpdateAvailable>(&outcome)) {
        alert.messageText = "quillvesper " + available->version + " is available";
        alert.buttons = {"View Release", "Later"};
        // The modal call returns once the user has answered; the page opens only for the first
        // button, so "View Release" must stay first in the list.
        if (alerts.runModal(alert).response == firstButtonResponse) workspace.openURL(available->url);
        return;
    }
    // An outcome that is neither an available update nor "up to date" is shown as a failed check.
    alert.messageText = std::holds_alternative<UpdateChecker::UpToDate>(outcome) ? "You're up to date."
                                                                                 : "Couldn't check for updates.";
    alerts.runModal(alert);
}

}  // namespace

// The index also selects the title in tagStyleTitles, so both arrays must keep the same order.
int SettingsActions::initialTagStyleIndex() const {
    const WindowOverlayStyle style = ports_.tagStyle.style();
    for (std::size_t i = 0; i < tagStyles.size(); ++i)
        if (style == tagStyles[i]) return static_cast<int>(i);
    return 0;
}

bool SettingsActions::launchAtLoginEnabled() const { return ports_.launchAtLogin.isEnabled(); }

bool SettingsActions::automaticCheckEnabled() const { return ports_.updateChecker.automaticCheckEnabled(); }

void SettingsActions::changeTagStyle(int index) {
    if (index < 0 || index >= static_cast<int>(tagStyles.size())) return;
    ports_.tagStyle.setStyle(tagStyles[static_cast<std::size_t>(index)]);
    // Called after the style is stored, so a listener that reads it back gets the new one.
    if (onOverlayStyleChanged_) onOverlayStyleChanged_();
}

// Only LoginItemError is handled here; other exceptions reach the caller.
void SettingsActions::toggleLaunchAtLogin(bool on, const std::function<void(bool)>& showState) {
    try {
        if (on)
            ports_.launchAtLogin.enable();
        else
            ports_.launchAtLogin.disable();
    } catch (const LoginItemError& error) {
        // Reads the status again instead of assuming the opposite of `on`, and does so before the
        // modal alert, so the control is already right while the alert is open.
        showState(ports_.launchAtLogin.isEnabled());
        AlertDescription alert;
        alert.style = AlertStyle::warning;
        alert.messageText = error.what();
        ports_.alerts.runModal(alert);
    }
}

void SettingsActions::toggleAutoUpdate(bool on) { ports_.updateChecker.setAutomaticCheckEnabled(on); }

void SettingsActions::checkNow(std::function<void(bool checking)> showChecking) {
    // Returning before showChecking(true) leaves the display of the running check alone.
    if (ports_.updateChecker.checking()) return;
    if (showChecking) showChecking(true);
    // The completion may come on any thread; it holds only the long-lived services, and the tab
    // only through `showChecking`, which must outlive it safely.
    ports_.updateChecker.checkManually([&queue = ports_.mainQueue, &alerts = ports_.alerts, &workspace = ports_.workspace,
                                        showChecking = std::move(showChecking)](UpdateChecker::Outcome outcome) {
        // The task owns the outcome, since the completion's parameter ends with that call. The
        // alerts and workspace are held by reference and must outlive the queued task.
        queue.async([outcome = std::move(outcome), &alerts, &workspace, showChecking] {
            if (showChecking) showChecking(false);
            showOutcome(outcome, alerts, workspace);
        });
    });
}

}  // namespace qv
