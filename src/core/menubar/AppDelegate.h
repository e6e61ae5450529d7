#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/live/LiveState.h"
#include "core/live/LiveStateDelegate.h"
#include "core/menubar/MenuActions.h"
#include "core/menubar/StartupPicker.h"
#include "platform/Menu.h"
#include "platform/Workspace.h"

namespace qv {

class AlertPresenter;
class Appearance;
class Application;
class ClaudeControl;
class MainQueue;
class ManageWindow;
class ProfileStore;
class StatusItem;

// The ports and services the controller works through.
struct AppDelegatePorts {
    StatusItem& statusItem;
    AlertPresenter& alerts;
    Application& application;
    Appearance& appearance;
    Workspace& workspace;
    ManageWindow& manageWindow;
    MainQueue& mainQueue;
    ProfileStore& profileStore;
    ClaudeControl& claude;
};

// The calls into other parts of the agent that the controller makes: the window tags and the
// update check. Each does nothing until it is given.
struct AppDelegateCallbacks {
    std::function<void(const std::vector<ProfileInfo>&)> updateWindowOverlays =
        [](const std::vector<ProfileInfo>&) {};
    std::function<void()> updateOverlayVisibility = [] {};
    // Destroys every window tag; a style change then attaches them afresh.
    std::function<void()> removeAllWindowOverlays = [] {};
    std::function<void()> checkAutomaticallyIfDue = [] {};
};

// The menu-bar controller: owns the live state and is its delegate, keeps the
// last list it delivered, and passes every new list on to the status title, the
// Manage window and the window tags.
class AppDelegate : public LiveStateDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    // Always shared: the live state, the ports' callbacks and queued work hold the
    // controller weakly.
    static std::shared_ptr<AppDelegate> create(AppDelegatePorts ports, AppDelegateCallbacks callbacks = {});
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up sequence; called once after launch.
    void applicationDidFinishLaunching();

    void liveStateDidChange(const std::vector<ProfileInfo>& infos) override;
    void liveStateFoundCollisions(const std::vector<DirCollision>& collisions) override;

    // Empties the menu and fills it from a fresh reconciliation; runs before each opening.
    void menuNeedsUpdate();

    // The operations behind the menu's items, for requests that come from elsewhere.
    MenuActions& actions() { return actions_; }

    const std::vector<ProfileInfo>& currentInfos() const { return currentInfos_; }
    bool collisionAlertShown() const { return collisionAlertShown_; }
    LiveState& liveState() { return liveState_; }

private:
    AppDelegate(AppDelegatePorts ports, AppDelegateCallbacks callbacks);

    void applyTitle(const std::vector<ProfileInfo>& infos);
    void showStartupPicker(const std::vector<ProfileInfo>& infos) { picker_.show(infos); }
    void updateWindowOverlays(const std::vector<ProfileInfo>& infos) {
        if (callbacks_.updateWindowOverlays) callbacks_.updateWindowOverlays(infos);
    }
    void updateOverlayVisibility() {
        if (callbacks_.updateOverlayVisibility) callbacks_.updateOverlayVisibility();
    }
    void removeAllWindowOverlays() {
        if (callbacks_.removeAllWindowOverlays) callbacks_.removeAllWindowOverlays();
    }
    void checkAutomaticallyIfDue() {
        if (callbacks_.checkAutomaticallyIfDue) callbacks_.checkAutomaticallyIfDue();
    }

    // Wraps a member call so that it does nothing once the controller is gone.
    template <typename Fn>
    auto weakly(Fn fn) {
        return [self = weak_from_this(), fn](auto&&... args) {
            if (auto controller = self.lock()) fn(*controller, std::forward<decltype(args)>(args)...);
        };
    }

    AppDelegatePorts ports_;
    AppDelegateCallbacks callbacks_;

    StatusItem& statusItem_;
    Menu& menu_;
    // The items the menu holds, and whether they were made for a dark appearance.
    std::optional<std::pair<bool, std::vector<MenuItem>>> menuShows_;
    LiveState liveState_;
    std::vector<ProfileInfo> currentInfos_;
    bool collisionAlertShown_ = false;
    std::optional<ObserverToken> activationObserver_;

    MenuActions actions_;
    StartupPicker picker_;
};

}  // namespace qv
