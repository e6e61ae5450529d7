#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

#include "app/ClaudeDesktopRules.h"
#include "app/DeferredManageWindow.h"
#include "app/DesktopBackends.h"
#include "app/MemoryRelease.h"
#include "core/menubar/AppDelegate.h"
#include "core/menubar/ProfileActions.h"
#include "core/claude/ClaudeControl.h"
#include "core/common/PacedWork.h"
#include "core/links/LinkDispatcher.h"
#include "core/links/LinkHandlerRegistration.h"
#include "core/live/ActivationHistory.h"
#include "core/manage/LaunchAtLogin.h"
#include "core/profiles/ProfileStore.h"
#include "core/tags/WindowOverlayPosition.h"
#include "core/update/UpdateChecker.h"
#include "linux/links/AgentCommand.h"
#include "linux/links/LinkChannelServer.h"
#include "linux/links/XdgSchemeHandlers.h"
#include "linux/network/HelperProcessUrlLoader.h"
#include "linux/notifications/DBusUserNotifications.h"
#include "linux/system/ExecutableResources.h"
#include "linux/system/InotifyEntryWatch.h"
#include "linux/system/InotifyFolderWatch.h"
#include "linux/system/LauncherActions.h"
#include "linux/system/ProfileDesktopEntries.h"
#include "linux/system/SystemClock.h"
#include "linux/system/XdgAutostartLoginItems.h"
#include "linux/x11/X11ButtonLayout.h"
#include "linux/x11/X11WindowIcons.h"
#include "linux/x11/X11WindowList.h"
#include "ui/tray/QtStatusItem.h"
#include "ui/tags/QtTagPanel.h"
#include "ui/tags/QtTextMeasurer.h"

namespace qv {

class AppDelegate;
class WindowOverlayManager;

// The running agent: every backend and the core objects over them, built in dependency
// order and torn down in reverse. Needs a DesktopApplication.
class Agent {
public:
    explicit Agent(SessionFacts session);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // The start-up sequence; called once, after the event loop has started.
    void applicationDidFinishLaunching();

    // The "VERSION" resource beside the executable.
    static QString version();

private:
    // The window tags' and the update check's share of the controller's work.
    AppDelegateCallbacks delegateCallbacks();
    // The channel's check of a request (a link or an AgentCommand): the reason it is refused,
    // or nothing when it is taken. What is taken is handed on once its sender has been answered.
    std::optional<std::string> checkRequest(const std::string& request);
    void takeRequest(const std::string& request);
    void takeCommand(const AgentCommand& command);
    void takeLink(const std::string& link);
    // A start that another program asked for and that failed, told in a notice.
    void noticeFailedStart(const FailedStart& failed);
    // Keeps the launcher's actions, and the profiles' own entries, to the profiles of each new list.
    void updateLauncherActions(const std::vector<ProfileInfo>& infos);
    // Writes or removes the profiles' own entries and icons, as the option says.
    void updateProfileEntries();
    // Gives the windows that carry a profile's identity the profile's badged icon, for taskbars
    // that show a window's own icon.
    void updateWindowIcons(const std::vector<ProfileInfo>& infos);
    static std::optional<std::string> runtimeDirectory();

    // What the session allows the window work; read before Qt started.
    DesktopAbilities abilities_;

    // The platform: the backends shared with a command, then the agent's own.
    DesktopBackends desktop_;
    QtStatusItem statusItem_;
    X11WindowList windowList_;
    X11ButtonLayout buttonLayout_;
    QtTextMeasurer textMeasurer_;
    QtTagPanelFactory tagPanels_;
    SystemClock wallClock_;
    ExecutableResources resources_;
    HelperProcessUrlLoader urlLoader_;
    MemoryRelease memoryRelease_;
    DBusUserNotifications notifications_;
    XdgAutostartLoginItems loginItems_;
    InotifyFolderWatch profileRootWatch_;
    // Tells the inspection of the copies which data directories' locks to read again.
    InotifyEntryWatch lockWatch_;

    // The core.
    ProfileStore profileStore_;
    // What the desktop asks of the copies it starts and focuses, shared with the commands.
    ClaudeDesktopRules desktopRules_;
    ClaudeControl claude_;
    UpdateChecker updateChecker_;
    LaunchAtLogin launchAtLogin_;
    WindowOverlayPosition tagStyle_;
    XdgSchemeHandlers schemeHandlers_;
    LinkHandlerRegistration linkRegistration_;
    DeferredManageWindow manageWindow_;
    std::shared_ptr<WindowOverlayManager> windowOverlays_;
    std::shared_ptr<AppDelegate> delegate_;

    // The desktop entry's actions, one a profile, and the names they were last written for.
    LauncherActions launcherActions_;
    std::vector<std::string> launcherProfiles_;
    // Each profile's own desktop entry and badged icon, and the icon its windows show.
    // The profile each identity's class belongs to; read by the window icons as they draw one.
    std::map<std::string, std::string> profileOfWindowClass_;
    X11WindowIcons windowIcons_;
    ProfileDesktopEntries profileEntries_;
    // Drawing and writing a profile's icons takes tens of milliseconds: one profile a turn of
    // the event loop, so that the menu opens at once even while twenty are drawn at start.
    PacedWork profileEntryWrites_;

    // Profile commands from a second start, done as the menu does them; a start that fails is
    // told in a notice, as one for a link is: the request came from another program.
    std::unique_ptr<ProfileActions> commandActions_;
    // claude: links from `--open-url`, and commands from a second start, over the private channel.
    ActivationHistory activationHistory_;
    LinkDispatcher linkDispatcher_;
    LinkChannelServer linkChannel_;
};

}  // namespace qv
