#include "linux/x11/X11Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "linux/process/PidfdProcess.h"
#include "linux/x11/X11RunningApplication.h"

namespace qv {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Whether the file-manager interface is on the bus now or can be started by it.
bool fileManagerAvailable(QDBusConnection& bus) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) return false;
    if (daemon->isServiceRegistered(fileManagerService).value()) return true;
    // A service that is not running can still be started by the method call itself, so names the
    // bus can activate count as available.
    const QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(fileManagerService);
}

}  // namespace

X11Workspace::X11Workspace(XcbConnection& connection, TaskLauncher& launcher)
    : x_(connection), launcher_(launcher), ewmh_(connection), context_(std::make_unique<QObject>()) {
    // The handler and the root selection come before the first read, so a change during the setup
    // still arrives as an event.
    handler_ = x_.addEventHandler([this](const xcb_generic_event_t& event) { handleEvent(event); });
    x_.selectEvents(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    syncClientList(false);
    // Set directly rather than through updateActive, so the application in front at the start is
    // known without a didActivate.
    const xcb_window_t active = ewmh_.activeWindow();
    if (const auto it = clients_.find(active); it != clients_.end()) activePid_ = it->second.pid;
    posted_.clear();
}

X11Workspace::~X11Workspace() {
    // With the handler gone first, no X event reaches the object while it is taken apart.
    // Resetting context_ also deletes D-Bus watchers still waiting, whose callbacks use this
    // object.
    x_.removeEventHandler(handler_);
    context_.reset();  // the exit notifiers go before the pidfds they watch
}

ObserverToken X11Workspace::addObserver(WorkspaceEvent event, Observer observer) {
    return observers_.add({event, std::move(observer)});
}

void X11Workspace::removeObserver(ObserverToken token) { observers_.remove(token); }

std::shared_ptr<RunningApplication> X11Workspace::runningApplication(Pid pid) {
    if (pid <= 0) return nullptr;
    // Opens the process afresh instead of looking in applications_, so a process without any
    // window is found too.
    PidfdProcess process(pid);
    if (!process.isValid() || process.isTerminated()) return nullptr;
    return std::make_shared<X11RunningApplication>(x_, std::move(process));
}

bool X11Workspace::revealFolder(const std::string& path) {
    std::error_code error;
    // The overload with an error code makes a failed check count as "not a directory" instead of
    // throwing.
    if (path.empty() || path.front() != '/' || !std::filesystem::is_directory(path, error)) return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    const std::string encoded = url.toEncoded().toStdString();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerAvailable(bus)) return launchXdgOpen(encoded);
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       fileManagerService, QStringLiteral("ShowFolders"));
    call << QStringList{QString::fromStdString(encoded)} << QString();
    // Asynchronous: starting a file manager can take a while, and the agent must not stall.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(), [this, watcher, encoded] {
        if (watcher->isError()) launchXdgOpen(encoded);
        watcher->deleteLater();
    });
    // True says only that the call was sent. If it fails later, the callback above tries xdg-open,
    // and that result is not reported to the caller.
    return true;
}

bool X11Workspace::openURL(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    // A relative reference or an option-like text never reaches xdg-open.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.isRelative()) return false;
    return launchXdgOpen(parsed.toEncoded().toStdString());
}

bool X11Workspace::launchXdgOpen(const std::string& argument) {
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) return false;
    return static_cast<bool>(launcher_.launch({xdgOpen.toStdString(), {argument}}));
}

void X11Workspace::handleEvent(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client; masking it off treats them like the
    // server's own.
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    auto& atoms = x_.ewmh();
    if (e.window == x_.root()) {
        if (e.atom == atoms._NET_CLIENT_LIST) syncClientList(true);
        else if (e.atom == atoms._NET_ACTIVE_WINDOW) updateActive();
    } else if (clients_.count(e.window)) {
        if (e.atom == atoms._NET_WM_STATE || e.atom == x_.wmStateAtom()) refreshMinimized(e.window);
        else if (e.atom == atoms._NET_WM_PID) refreshWindowPid(e.window);
    }
    deliverPosted();
}

// Drops the windows that left the list, then reads and attaches the new ones, and settles the
// hidden state of applications that lost a window last. A list that cannot be read leaves both
// tables as they were.
void X11Workspace::syncClientList(bool announce) {
    const auto list = ewmh_.clientList();
    if (!list) return;
    const std::set<xcb_window_t> listed(list->begin(), list->end());

    std::set<Pid> affected;
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        // The application stays even when its window set becomes empty; only the exit of its
        // process removes it. A later window of the same process therefore brings no second
        // didLaunch.
        if (const auto app = applications_.find(it->second.pid); app != applications_.end()) {
            app->second.windows.erase(it->first);
            affected.insert(it->second.pid);
        }
        it = clients_.erase(it);
    }

    for (const xcb_window_t window : *list) {
        if (clients_.count(window)) continue;
        // Select first, then read, so that a change in between is not missed.
        x_.selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
        const auto minimized = ewmh_.isMinimized(window);
        if (!minimized) continue;  // already gone
        Client& client = clients_[window];
        client.minimized = *minimized;
        client.pid = ewmh_.pidOf(window).value_or(0);
        if (client.pid > 0) attachWindow(window, client.pid, announce);
    }
    // Closing the only window that was not minimized can hide an application. Waiting until the
    // new windows are in avoids a didHide when the same update also brings a visible replacement.
    for (const Pid pid : affected) updateHidden(pid, announce);
}

// The window must already have its entry in clients_, with the minimized state read, because the
// hidden state is worked out from there.
void X11Workspace::attachWindow(xcb_window_t window, Pid pid, bool announce) {
    if (const auto it = applications_.find(pid); it != applications_.end()) {
        it->second.windows.insert(window);
        updateHidden(pid, announce);
        return;
    }
    auto process = std::make_shared<PidfdProcess>(pid);
    if (!process->isValid() || process->isTerminated()) return;
    Application& app = applications_[pid];
    app.process = process;
    app.windows.insert(window);
    // Taken over without a notification: an application whose first window starts minimized is
    // announced by didLaunch alone.
    app.hidden = clients_[window].minimized;
    // The pidfd becomes readable when the process exits. The notifier's slot keeps
    // the pidfd open for as long as the notifier itself exists.
    app.exitNotifier = new QSocketNotifier(process->fd(), QSocketNotifier::Read, context_.get());
    QObject::connect(app.exitNotifier, &QSocketNotifier::activated, context_.get(), [this, pid, process] {
        processExited(pid);
        deliverPosted();
    });
    if (announce) post(WorkspaceEvent::didLaunch, pid, process->executablePath());
}

void X11Workspace::refreshWindowPid(xcb_window_t window) {
    Client& client = clients_[window];
    // The first pid found is kept. This path serves windows that entered the list before naming
    // their process, and can announce the launch late.
    if (client.pid > 0) return;
    client.pid = ewmh_.pidOf(window).value_or(0);
    if (client.pid > 0) attachWindow(window, client.pid, true);
}

void X11Workspace::refreshMinimized(xcb_window_t window) {
    const auto minimized = ewmh_.isMinimized(window);
    if (!minimized) return;
    Client& client = clients_[window];
    client.minimized = *minimized;
    if (client.pid > 0) updateHidden(client.pid, true);
}

void X11Workspace::updateHidden(Pid pid, bool announce) {
    const auto it = applications_.find(pid);
    // Without the test for an empty set, the loop below would leave allMinimized true and report a
    // didHide for an application that merely closed its last window.
    if (it == applications_.end() || it->second.windows.empty()) return;
    bool allMinimized = true;
    for (const xcb_window_t window : it->second.windows) allMinimized = allMinimized && clients_[window].minimized;
    // With two windows, minimizing the first changes nothing, minimizing the second posts didHide,
    // and restoring either posts didUnhide.
    if (allMinimized == it->second.hidden) return;
    it->second.hidden = allMinimized;
    if (announce)
        post(allMinimized ? WorkspaceEvent::didHide : WorkspaceEvent::didUnhide, pid,
             it->second.process->executablePath());
}

void X11Workspace::updateActive() {
    const xcb_window_t window = ewmh_.activeWindow();
    if (window == XCB_NONE) {
        // Forgetting the pid means that a return to the same application posts didActivate again.
        activePid_ = 0;
        return;
    }
    // The window manager may announce the activation before the new client.
    if (!clients_.count(window)) syncClientList(true);
    const auto client = clients_.find(window);
    const Pid pid = client != clients_.end() ? client->second.pid : 0;
    // Moving between two windows of one process ends here, without a notification.
    if (pid == activePid_) return;
    activePid_ = pid;
    // A window without a known process gives pid 0, which is no key in applications_: the old
    // application stops being frontmost, but nothing is posted.
    if (const auto app = applications_.find(pid); app != applications_.end())
        post(WorkspaceEvent::didActivate, pid, app->second.process->executablePath());
}

void X11Workspace::processExited(Pid pid) {
    const auto it = applications_.find(pid);
    if (it == applications_.end()) return;
    // This runs inside the notifier's own signal, so the notifier must not be deleted at once. It
    // is disabled first because the pidfd stays readable and would fire again.
    it->second.exitNotifier->setEnabled(false);
    it->second.exitNotifier->deleteLater();
    // Read before the erase below, which ends the entry that the iterator points to.
    const std::optional<std::string> path = it->second.process->executablePath();
    // Its windows are about to go; should the pid come back for a new process, that
    // process's own windows bring it in again.
    for (const xcb_window_t window : it->second.windows) clients_[window].pid = 0;
    if (activePid_ == pid) activePid_ = 0;
    applications_.erase(it);
    post(WorkspaceEvent::didTerminate, pid, path);
}

void X11Workspace::post(WorkspaceEvent event, Pid pid, std::optional<std::string> executablePath) {
    posted_.push_back(WorkspaceNotification{event, NotifiedApplication{pid, std::move(executablePath)}});
}

void X11Workspace::deliverPosted() {
    // Delivered once the bookkeeping is done, so that observers see a settled state.
    std::vector<WorkspaceNotification> posted;
    // Swapping empties the queue before any observer runs. If an observer causes further posts,
    // they go into posted_ and neither disturb this loop nor get delivered twice.
    posted.swap(posted_);
    for (const WorkspaceNotification& notification : posted) {
        observers_.forEach([&notification](const auto& entry) {
            if (entry.first == notification.event) entry.second(notification);
        });
    }
}

}  // namespace qv
