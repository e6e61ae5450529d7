#pragma once

#include <array>
#include <functional>

#include "core/tags/WindowOverlayStyle.h"

namespace qv {

class AlertPresenter;
class LaunchAtLogin;
class MainQueue;
class UpdateChecker;
class WindowOverlayPosition;
class Workspace;

struct SettingsPorts {
    LaunchAtLogin& launchAtLogin;
    UpdateChecker& updateChecker;
    WindowOverlayPosition& tagStyle;
    AlertPresenter& alerts;
    MainQueue& mainQueue;
    Workspace& workspace;
};

// What the Settings tab's controls do: each acts at once, and the tab stores nothing itself.
class SettingsActions {
public:
    static constexpr const char* launchAtLoginTitle = "Launch at Login";
    static constexpr const char* tagStyleLabel = "Window tag:";
    static constexpr const char* autoUpdateTitle = "Automatically check for updates";
    static constexpr const char* checkNowTitle = "Check for Updates\u2026";
    static constexpr const char* checkingTitle = "Checking\u2026";
    // The pop-up's items in order, and the stored style each stands for.
    static constexpr std::array<const char*, 2> tagStyleTitles{"Name chip", "Colored dot"};
    static constexpr std::array<WindowOverlayStyle, 2> tagStyles{WindowOverlayStyle::chip, WindowOverlayStyle::dot};

    explicit SettingsActions(SettingsPorts ports) : ports_(ports) {}

    // The controls' states when the tab is built.
    int initialTagStyleIndex() const;  // the item of the stored style, else the first
    bool launchAtLoginEnabled() const;
    bool automaticCheckEnabled() const;

    // Stores the chosen style and fires the callback, on every choice, also of the style already
    // set; an index outside the items is ignored.
    void changeTagStyle(int index);
    // Turns the login item on or off. When that fails, `showState` first receives the state the
    // login item really has, then the error is shown in an alert.
    void toggleLaunchAtLogin(bool on, const std::function<void(bool)>& showState);
    void toggleAutoUpdate(bool on);
    // Checks now and shows the outcome in an alert on the main queue. The alert needs nothing of
    // the tab, so it appears even when the window was closed meanwhile. `showChecking` receives
    // true at once and false on the main queue when the outcome is in, before the alert. While a
    // check runs, another does not start.
    void checkNow(std::function<void(bool checking)> showChecking = {});

    void setOnOverlayStyleChanged(std::function<void()> callback) { onOverlayStyleChanged_ = std::move(callback); }

private:
    SettingsPorts ports_;
    std::function<void()> onOverlayStyleChanged_;
};

}  // namespace qv
