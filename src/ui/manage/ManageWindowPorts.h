#pragma once

#include <string>

namespace qv {

class Appearance;
class ClaudeControl;
class LaunchAtLogin;
class DesktopSession;
class LinkHandlerRegistration;
class MainQueue;
class ProfileStore;
class QtAlertPresenter;
class QtOpenPanel;
class UpdateChecker;
class WindowOverlayPosition;
class Workspace;

// What the Manage window works through.
struct ManageWindowPorts {
    ProfileStore& store;
    ClaudeControl& claude;
    Workspace& workspace;
    MainQueue& mainQueue;
    const Appearance& appearance;
    // Sheets on the window: the removal confirmation and the directory choosers.
    QtAlertPresenter& alerts;
    QtOpenPanel& openPanel;
    // The Settings and About tabs.
    LaunchAtLogin& launchAtLogin;
    UpdateChecker& updateChecker;
    WindowOverlayPosition& tagStyle;
    // The project's source repository, shown in the About tab.
    std::string sourceURL;
    // The option that sends claude: links to the agent, in the Settings tab; none, no option.
    LinkHandlerRegistration* linkHandlers = nullptr;
    // What this desktop allows: the XWayland option and the line under the tag setting; none,
    // neither.
    DesktopSession* desktop = nullptr;
};

}  // namespace qv
