#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/common/LifetimeToken.h"
#include "core/menubar/ProfileActions.h"
#include "platform/ProfileInfo.h"
#include "platform/ResolvedProfile.h"
#include "platform/MainQueue.h"
#include "platform/Menu.h"

namespace qv {

class AlertPresenter;
class Application;
class ClaudeControl;
class LiveState;
class ManageWindow;

// The operations behind the status menu's items. A plain click on a profile
// switches to it (quitting the others first); a Shift-click opens it alongside.
// Every action ends in a reconciliation, so what really happened shows in the
// menu and title; a start that fails is told in an alert, as the user asked for it.
class MenuActions {
public:
    struct Ports {
        LiveState& liveState;
        ClaudeControl& claude;
        MainQueue& mainQueue;
        Application& application;
        ManageWindow& manageWindow;
        AlertPresenter& alerts;
    };

    // `currentInfos` is the controller's list; it is read at the moment of each action.
    MenuActions(Ports ports, const std::vector<ProfileInfo>& currentInfos);
    MenuActions(const MenuActions&) = delete;
    MenuActions& operator=(const MenuActions&) = delete;

    // Calls the operation named by the item's action; items without one do nothing.
    // `alongside`: the item was chosen with Shift held.
    void perform(const MenuItem& item, bool alongside);

    // Switches to the item's profile, or with `alongside` opens it beside the others.
    void pick(const MenuItem& item, bool alongside);
    // Opens the item's profile beside the running ones (focuses it when it runs).
    void openAlongside(const MenuItem& item);
    void closeProfile(const MenuItem& item);
    void openManageWindow();
    void showAbout();
    void quitClaude();
    void quitSelf();

    // Focuses the profile when it runs, else starts it.
    void openProfile(const ResolvedProfile& profile) { profiles_.openProfile(profile); }
    // Focuses a running profile; otherwise quits every other running one and
    // starts the profile once all those quit requests have finished.
    void switchTo(const ResolvedProfile& profile) { profiles_.switchTo(profile); }

    static constexpr Delay reconcileDelayAfterLaunch = ProfileActions::reconcileDelayAfterLaunch;

private:
    // The entry the item stands for, looked up again by exact name.
    std::optional<ProfileInfo> entryFor(const MenuItem& item) const;
    // Queues a reconciliation; it does nothing once this object is gone.
    void reconcileAfter(Delay delay);

    Ports ports_;
    const std::vector<ProfileInfo>& currentInfos_;
    ProfileActions profiles_;
    LifetimeToken<MenuActions> lifetime_;
};

}  // namespace qv
