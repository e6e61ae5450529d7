#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ManageWindow.h"
#include "ui/manage/ManageWindowPorts.h"

class QTabWidget;
class QWidget;

namespace qv {

class AboutViewController;
class ProfilesViewController;
class SettingsViewController;

// The Manage window: the agent's only ordinary window, with the tabs Profiles,
// Settings and About. Built once and kept for the whole run; closing it only
// hides it, keeping its position, tab and contents. Meanwhile its native window and
// backing store are handed back to the window system; the next show makes them anew.
class ManageWindowController : public ManageWindow {
public:
    static constexpr int initialWidth = 420;
    static constexpr int initialHeight = 260;

    explicit ManageWindowController(ManageWindowPorts ports);
    ~ManageWindowController() override;
    ManageWindowController(const ManageWindowController&) = delete;
    ManageWindowController& operator=(const ManageWindowController&) = delete;

    void update(const std::vector<ProfileInfo>& infos) override;
    void show(std::optional<Tab> tab) override;
    void setOnProfilesChanged(std::function<void()> callback) override;
    void setOnOverlayStyleChanged(std::function<void()> callback) override;

    const std::function<void()>& onProfilesChanged() const { return onProfilesChanged_; }
    const std::function<void()>& onOverlayStyleChanged() const { return onOverlayStyleChanged_; }

    QWidget& window() const { return *window_; }
    QTabWidget& tabs() const { return *tabs_; }
    ProfilesViewController& profilesVC() const { return *profilesVC_; }
    SettingsViewController& settingsVC() const { return *settingsVC_; }
    AboutViewController& aboutVC() const { return *aboutVC_; }

private:
    void refreshDesktopNote();

    // Owns the whole widget tree: the raw pointers to tabs and pages below are its descendants and
    // are not deleted separately.
    std::unique_ptr<QWidget> window_;
    QTabWidget* tabs_ = nullptr;
    ProfilesViewController* profilesVC_ = nullptr;
    SettingsViewController* settingsVC_ = nullptr;
    // Not owned and may be null. The destructor clears the observer set on it, as that callback
    // captures this.
    DesktopSession* desktop_ = nullptr;
    // The last list given to update(), kept so the desktop note can be worked out again between
    // updates.
    std::vector<ProfileInfo> infos_;
    AboutViewController* aboutVC_ = nullptr;
    std::function<void()> onProfilesChanged_;
    std::function<void()> onOverlayStyleChanged_;
};

}  // namespace qv
