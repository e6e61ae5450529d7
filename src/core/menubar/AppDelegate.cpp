#include "core/menubar/AppDelegate.h"

#include <algorithm>

#include "core/menubar/CollisionAlert.h"
#include "core/menubar/MenuBarIcon.h"
#include "core/menubar/StatusMenu.h"
#include "core/menubar/StatusTitle.h"
#include "platform/Alert.h"
#include "platform/Appearance.h"
#include "platform/MainQueue.h"
#include "platform/ManageWindow.h"
#include "platform/StatusItem.h"

namespace qv {

std::shared_ptr<AppDelegate> AppDelegate::create(AppDelegatePorts ports, AppDelegateSeams seams) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(ports, std::move(seams)));
}

AppDelegate::AppDelegate(AppDelegatePorts ports, AppDelegateSeams seams)
    : ports_(ports),
      seams_(std::move(seams)),
      statusItem_(ports.statusItem),
      menu_(ports.statusItem.menu()),
      liveState_(ports.workspace, ports.profileStore, ports.claude),
      actions_({liveState_, ports.claude, ports.mainQueue, ports.application, ports.manageWindow, ports.alerts},
               currentInfos_),
      picker_(ports.alerts, liveState_, ports.claude, ports.mainQueue) {}

void AppDelegate::applicationDidFinishLaunching() {
    // The menu: rebuilt before each opening; items carry their own enabled
    // state, so nothing enables them behind our back.
    statusItem_.setMenuNeedsUpdate(weakly([](AppDelegate& self) { self.menuNeedsUpdate(); }));
    statusItem_.setActionHandler(
        weakly([](AppDelegate& self, const MenuItem& item, bool alongside) { self.perform(item, alongside); }));

    // The icon; the backend places the title to its right.
    if (statusItem_.hasButton()) statusItem_.setImage(MenuBarIcon::image(MenuBarIcon::defaultPointSize));

    // Live state reports to us from here on.
    liveState_.setDelegate(weak_from_this());

    // The Manage window's callbacks.
    ports_.manageWindow.setOnProfilesChanged(weakly([](AppDelegate& self) { self.liveState_.reconcile(); }));
    ports_.manageWindow.setOnOverlayStyleChanged(weakly([](AppDelegate& self) {
        self.removeAllWindowOverlays();
        self.updateWindowOverlays(self.currentInfos_);
    }));

    // Any application coming to the front may uncover or cover a tag's window.
    activationObserver_ = ports_.workspace.addObserver(
        WorkspaceEvent::didActivate,
        weakly([](AppDelegate& self, const WorkspaceNotification&) { self.updateOverlayVisibility(); }));

    // The profile colours follow the appearance. The handler may run on any
    // thread, so it only hops to the main queue.
    ports_.appearance.setChangeHandler([self = weak_from_this(), &mainQueue = ports_.mainQueue] {
        mainQueue.async([self] {
            auto controller = self.lock();
            if (!controller) return;
            controller->applyTitle(controller->currentInfos_);
            controller->ports_.manageWindow.update(controller->currentInfos_);
        });
    });
    appearanceObserver_ = true;

    // Fills currentInfos, or reports a collision and leaves it empty.
    liveState_.reconcile();

    // Modal: start-up goes on once it has been answered.
    const bool anyRunning = std::any_of(currentInfos_.begin(), currentInfos_.end(),
                                        [](const ProfileInfo& i) { return i.running; });
    if (!anyRunning) showStartupPicker(currentInfos_);

    // The automatic update check, once the picker has been answered.
    checkAutomaticallyIfDue();
}

void AppDelegate::liveStateDidChange(const std::vector<ProfileInfo>& infos) {
    collisionAlertShown_ = false;  // a later collision is a new episode
    currentInfos_ = infos;
    applyTitle(currentInfos_);
    ports_.manageWindow.update(currentInfos_);
    updateWindowOverlays(currentInfos_);
}

void AppDelegate::liveStateFoundCollisions(const std::vector<DirCollision>& collisions) {
    // Once per episode: every menu opening reconciles, and the alert would keep coming back.
    if (collisionAlertShown_) return;
    collisionAlertShown_ = true;
    ports_.alerts.runModal(CollisionAlert::describe(collisions));
}

void AppDelegate::menuNeedsUpdate() {
    liveState_.reconcile();
    const bool dark = ports_.appearance.isDark();
    std::vector<MenuItem> items =
        StatusMenu::items(currentInfos_, liveState_.lastActiveName(), dark, !statusItem_.menuReportsModifiers());
    // Most openings find the menu as it was: it is built anew only when an item (or the
    // appearance its images are drawn for) has changed.
    if (menuShows_ && menuShows_->first == dark && menuShows_->second == items) return;
    menu_.removeAllItems();
    for (const auto& item : items) menu_.addItem(item);
    menuShows_.emplace(dark, std::move(items));
}

void AppDelegate::applyTitle(const std::vector<ProfileInfo>& infos) {
    if (!statusItem_.hasButton()) return;
    const StatusTitle title = StatusTitle::forInfos(infos, ports_.appearance.isDark());
    statusItem_.setTitle(title.runs);
    statusItem_.setToolTip(title.toolTip);
}

}  // namespace qv
