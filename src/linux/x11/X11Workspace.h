#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/common/ObserverList.h"
#include "linux/x11/EwmhWindows.h"
#include "linux/x11/XcbConnection.h"
#include "platform/TaskLauncher.h"
#include "platform/Workspace.h"

class QObject;
class QSocketNotifier;

namespace qv {

class PidfdProcess;

// The workspace on an X11 desktop. An application is a process that owns managed
// windows (_NET_WM_PID). Its notifications come from the root window's properties
// and from the process itself:
//
// - didLaunch: a process's first window enters _NET_CLIENT_LIST. Applications that
//   already had windows when this object was made are known, not announced.
// - didTerminate: the application's process exits (its pidfd becomes readable).
// - didActivate: _NET_ACTIVE_WINDOW moves to a window of another application.
// - didHide / didUnhide: all its windows become minimized / one of them no longer is.
//   An application whose last window closes keeps its hidden state.
//
// Everything is event-driven on the main thread; nothing polls. The connection
// and the launcher must outlive this object.
class X11Workspace : public Workspace {
public:
    X11Workspace(XcbConnection& connection, TaskLauncher& launcher);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    ObserverToken addObserver(WorkspaceEvent event, Observer observer) override;
    void removeObserver(ObserverToken token) override;

    // Any live process; null when the pid names none (or only a zombie).
    std::shared_ptr<RunningApplication> runningApplication(Pid pid) override;
    std::optional<Pid> frontmostApplicationPid() const override {
        return activePid_ > 0 ? std::optional<Pid>(activePid_) : std::nullopt;
    }

    // Through the desktop's file manager (org.freedesktop.FileManager1), else xdg-open.
    bool revealFolder(const std::string& path) override;
    // Through xdg-open. Only an absolute URL with a scheme is passed on.
    bool openURL(const std::string& url) override;

private:
    struct Application {
        std::shared_ptr<PidfdProcess> process;
        QSocketNotifier* exitNotifier = nullptr;  // owned by context_
        std::set<xcb_window_t> windows;
        bool hidden = false;
    };
    struct Client {
        Pid pid = 0;  // 0 while the window names no process
        bool minimized = false;
    };

    void handleEvent(const xcb_generic_event_t& event);
    void syncClientList(bool announce);
    void attachWindow(xcb_window_t window, Pid pid, bool announce);
    void refreshWindowPid(xcb_window_t window);
    void refreshMinimized(xcb_window_t window);
    void updateHidden(Pid pid, bool announce);
    void updateActive();
    void processExited(Pid pid);
    void post(WorkspaceEvent event, Pid pid, std::optional<std::string> executablePath);
    void deliverPosted();
    bool launchXdgOpen(const std::string& argument);

    XcbConnection& x_;
    TaskLauncher& launcher_;
    EwmhWindows ewmh_;
    std::unique_ptr<QObject> context_;
    XcbConnection::HandlerToken handler_ = 0;
    std::map<Pid, Application> applications_;
    std::map<xcb_window_t, Client> clients_;
    Pid activePid_ = 0;
    ObserverList<std::pair<WorkspaceEvent, Observer>> observers_;
    std::vector<WorkspaceNotification> posted_;
};

}  // namespace qv
