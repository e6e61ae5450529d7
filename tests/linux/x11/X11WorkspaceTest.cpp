/*
 * Drives a workspace against a live X server and real child processes, and compares the
 * notifications it sends with what was done to the children. Tests command a child, poll with
 * runUntil until the effect shows, and read what the observers from makeWorkspace appended to the
 * fixture's shared list. Checks that something did not happen first let the desktop settle, since
 * a late event would otherwise go unnoticed. Opening URLs and folders goes to a fake launcher that
 * records the launches, and to a fake file manager on the session bus.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>

#include <filesystem>
#include <vector>

#include "ChildApplication.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/X11Barrier.h"
#include "tests/support/X11TestClient.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/X11Workspace.h"
#include "linux/x11/XcbConnection.h"
#include "tests/support/FakeTaskLauncher.h"
#include "tests/support/TempDir.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Copies the values out of a notification, so that they can be compared as whole lists after the
// application has ended.
struct SeenNotification {
    WorkspaceEvent event;
    Pid pid;
    std::optional<std::string> executablePath;
    friend bool operator==(const SeenNotification&, const SeenNotification&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; the event
// appears as its enum number.
void PrintTo(const SeenNotification& seen, std::ostream* out) {
    *out << "{event " << static_cast<int>(seen.event) << ", pid " << seen.pid << ", "
         << seen.executablePath.value_or("(no path)") << "}";
}

class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(connection.isConnected()) << "no X server (run under the virtual desktop)";
    }

    // The observers capture the fixture and append to its list in order of arrival. Tests keep the
    // returned workspace in a local variable, so it is gone before the fixture members it uses.
    std::unique_ptr<X11Workspace> makeWorkspace() {
        auto made = std::make_unique<X11Workspace>(connection, launcher);
        for (const auto event : {WorkspaceEvent::didLaunch, WorkspaceEvent::didTerminate, WorkspaceEvent::didActivate,
                                 WorkspaceEvent::didHide, WorkspaceEvent::didUnhide})
            made->addObserver(event, [this](const WorkspaceNotification& n) {
                // A failed assertion here leaves only the callback: the test is marked failed and
                // the notification is not recorded.
                ASSERT_TRUE(n.application);
                seen.push_back({n.event, n.application->pid, n.application->executablePath});
            });
        return made;
    }

    // The notifications about one pid.
    std::vector<SeenNotification> about(Pid pid) const {
        std::vector<SeenNotification> result;
        for (const SeenNotification& s : seen)
            if (s.pid == pid) result.push_back(s);
        return result;
    }
    bool sawFor(Pid pid, WorkspaceEvent event) const {
        for (const SeenNotification& s : seen)
            if (s.pid == pid && s.event == event) return true;
        return false;
    }

    QCoreApplication& app = coreApplication();  // before anything that needs it
    XcbConnection connection;
    X11Accessibility accessibility{connection};
    FakeTaskLauncher launcher;
    TestClient observer;
    std::vector<SeenNotification> seen;
    // Resolves symbolic links, so that it can equal the path reported for the running process. It
    // throws when the program does not exist, which fails the test before its body runs.
    const std::string executable = std::filesystem::canonical(QV_X11_TEST_APPLICATION).string();
};

TEST_F(X11WorkspaceTest, AnApplicationsLifeIsNotifiedWithItsPidAndExecutable) {
    auto workspace = makeWorkspace();
    ChildApplication child;
    ASSERT_GT(child.pid(), 0);
    const Pid pid = child.pid();
    ASSERT_TRUE(child.send("window"));
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didLaunch); }));
    const auto windows = accessibility.windows(pid);
    ASSERT_TRUE(windows && windows->size() == 1);
    const xcb_window_t window = static_cast<xcb_window_t>(windows->front());

    // Hides the fixture member of the same name, which is the Qt application object.
    auto app = workspace->runningApplication(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->pid(), pid);
    EXPECT_EQ(app->executablePath(), executable);
    EXPECT_FALSE(app->isTerminated());

    // Another window becomes active, so that activating the application is a change.
    TestClient other;
    const xcb_window_t otherWindow = other.createWindow({.pid = 0});
    ASSERT_TRUE(runUntil([&] { return other.isManaged(otherWindow); }));
    // The leading 2 is the source indication of a pager, that is, a direct user action, which
    // window managers are less inclined to refuse than an application's own request.
    connection.sendToWindowManager(otherWindow, connection.ewmh()._NET_ACTIVE_WINDOW, {2, 0, 0, 0, 0});
    ASSERT_TRUE(runUntil([&] { return observer.activeWindow() == otherWindow; }));
    // Events from the child's start must all be in before the list is cleared. A late activation
    // would otherwise satisfy the wait after activate() without that call having done anything.
    ASSERT_TRUE(settleDesktop(connection));
    ASSERT_FALSE(about(pid).empty());
    EXPECT_EQ(about(pid).front(), (SeenNotification{WorkspaceEvent::didLaunch, pid, executable}));
    seen.clear();

    app->activate();
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didActivate); }));
    EXPECT_EQ(observer.activeWindow(), window);

    ASSERT_TRUE(accessibility.setMinimized(window, true));
    // The child has a single window, so minimizing it hides the whole application.
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didHide); }));
    EXPECT_TRUE(app->isHidden());
    app->unhide();
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didUnhide); }));
    EXPECT_FALSE(app->isHidden());
    EXPECT_EQ(accessibility.isMinimized(window), false);

    ASSERT_TRUE(child.send("exit"));
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didTerminate); }));
    EXPECT_TRUE(app->isTerminated());
    EXPECT_FALSE(app->terminate()) << "an ended process is not signalled";
    // Gives surplus notifications time to arrive, so that the comparison of the full list below
    // can catch them.
    ASSERT_TRUE(settleDesktop(connection));

    // The launch is absent because the list was cleared after it had been checked.
    const std::vector<WorkspaceEvent> order{WorkspaceEvent::didActivate, WorkspaceEvent::didHide,
                                            WorkspaceEvent::didUnhide, WorkspaceEvent::didTerminate};
    std::vector<SeenNotification> expected;
    for (const WorkspaceEvent event : order) expected.push_back({event, pid, executable});
    // The manager may activate the restored window; that activation is fine to see.
    std::vector<SeenNotification> got;
    // Drops an activation only while the last one kept is an unhide. From activate, hide, unhide,
    // activate, terminate the fourth goes and the four expected remain; the first stays because
    // nothing has been kept yet.
    for (const SeenNotification& s : about(pid))
        if (!(s.event == WorkspaceEvent::didActivate && !got.empty() && got.back().event == WorkspaceEvent::didUnhide))
            got.push_back(s);
    EXPECT_EQ(got, expected);
}

TEST_F(X11WorkspaceTest, ApplicationsRunningBeforehandAreKnownButNotAnnounced) {
    ChildApplication child;
    const Pid pid = child.pid();
    ASSERT_TRUE(child.send("window"));
    // The window must exist before the workspace does, or a launch notification would be
    // justified.
    ASSERT_TRUE(runUntil([&] {
        const auto windows = accessibility.windows(pid);
        return windows && !windows->empty();
    }));
    auto workspace = makeWorkspace();
    // A further window of a process already known is the occasion on which a mistaken launch could
    // be announced.
    ASSERT_TRUE(child.send("dialog"));
    ASSERT_TRUE(runUntil([&] {
        const auto windows = accessibility.windows(pid);
        return windows && windows->size() == 2;
    }));
    ASSERT_TRUE(settleDesktop(connection));
    EXPECT_FALSE(sawFor(pid, WorkspaceEvent::didLaunch));

    ASSERT_TRUE(workspace->runningApplication(pid)->terminate());
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didTerminate); }));
    // Matching the whole list also rules out stray activate or hide events caused by the dialog.
    EXPECT_EQ(about(pid), (std::vector<SeenNotification>{{WorkspaceEvent::didTerminate, pid, executable}}));
    // The wait status can be examined only after the reap; it shows that terminate() ended the
    // child by SIGTERM and not by some other means.
    ASSERT_TRUE(runUntil([&] { return child.reap(); }));
    EXPECT_TRUE(WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGTERM);
}

TEST_F(X11WorkspaceTest, HiddenMeansEveryWindowMinimized) {
    auto workspace = makeWorkspace();
    ChildApplication child;
    const Pid pid = child.pid();
    // Two main windows: a dialog would follow its owner into the icon state.
    ASSERT_TRUE(child.send("window"));
    ASSERT_TRUE(child.send("window"));
    // Declared outside the lambda so that the result of the last poll, with its two windows,
    // serves the rest of the test.
    std::optional<std::vector<WindowRef>> windows;
    ASSERT_TRUE(runUntil([&] {
        windows = accessibility.windows(pid);
        return windows && windows->size() == 2;
    }));
    auto app = workspace->runningApplication(pid);
    ASSERT_TRUE(app);

    ASSERT_TRUE(accessibility.setMinimized((*windows)[0], true));
    ASSERT_TRUE(runUntil([&] { return accessibility.isMinimized((*windows)[0]) == true; }));
    // One of two windows is minimized at this point; settling first gives a wrong hide
    // notification the chance to show up.
    ASSERT_TRUE(settleDesktop(connection));
    EXPECT_FALSE(app->isHidden());
    EXPECT_FALSE(sawFor(pid, WorkspaceEvent::didHide));

    ASSERT_TRUE(accessibility.setMinimized((*windows)[1], true));
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didHide); }));
    EXPECT_TRUE(app->isHidden());

    // Unhiding brings back the first window only, as focusing does; the rest stay minimized.
    app->unhide();
    ASSERT_TRUE(runUntil([&] { return sawFor(pid, WorkspaceEvent::didUnhide); }));
    ASSERT_TRUE(runUntil([&] { return accessibility.isMinimized((*windows)[0]) == false; }));
    ASSERT_TRUE(settleDesktop(connection));
    EXPECT_EQ(accessibility.isMinimized((*windows)[1]), true);
}

TEST_F(X11WorkspaceTest, TerminateAndForceTerminateEndTheProcess) {
    auto workspace = makeWorkspace();
    ChildApplication polite;
    ChildApplication stubborn;
    // Sent before the window command, and the launch is awaited before any signal: a SIGTERM that
    // came before the child ignored it would end the child.
    ASSERT_TRUE(stubborn.send("ignore-term"));
    ASSERT_TRUE(polite.send("window"));
    ASSERT_TRUE(stubborn.send("window"));
    ASSERT_TRUE(runUntil([&] { return sawFor(polite.pid(), WorkspaceEvent::didLaunch) && sawFor(stubborn.pid(), WorkspaceEvent::didLaunch); }));

    auto politeApp = workspace->runningApplication(polite.pid());
    auto stubbornApp = workspace->runningApplication(stubborn.pid());
    ASSERT_TRUE(politeApp && stubbornApp);
    EXPECT_TRUE(politeApp->terminate());
    // True although the process lives on: the result does not say that the process has ended.
    EXPECT_TRUE(stubbornApp->terminate());
    ASSERT_TRUE(runUntil([&] { return politeApp->isTerminated(); }));
    // There is no event to wait for when nothing should happen, so a fixed time is allowed to
    // pass.
    runFor(300ms);
    EXPECT_FALSE(stubbornApp->isTerminated());

    // SIGKILL cannot be ignored, so this ends the child that withstood SIGTERM; the wait status
    // below confirms the signal.
    EXPECT_TRUE(stubbornApp->forceTerminate());
    ASSERT_TRUE(runUntil([&] { return stubbornApp->isTerminated(); }));
    ASSERT_TRUE(runUntil([&] { return sawFor(stubborn.pid(), WorkspaceEvent::didTerminate); }));
    ASSERT_TRUE(runUntil([&] { return stubborn.reap(); }));
    EXPECT_TRUE(WIFSIGNALED(stubborn.status()) && WTERMSIG(stubborn.status()) == SIGKILL);
}

TEST_F(X11WorkspaceTest, ThereIsNoRunningApplicationForAnEndedProcess) {
    auto workspace = makeWorkspace();
    ChildApplication child;
    const Pid pid = child.pid();
    ASSERT_TRUE(child.send("exit"));
    // Exited but not reaped yet (a zombie): no longer a running application.
    ASSERT_TRUE(runUntil([&] { return workspace->runningApplication(pid) == nullptr; }));
    ASSERT_TRUE(runUntil([&] { return child.reap(); }));
    EXPECT_EQ(workspace->runningApplication(pid), nullptr);
    // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
    // may yield an application that could be terminated.
    EXPECT_EQ(workspace->runningApplication(0), nullptr);
    EXPECT_EQ(workspace->runningApplication(-1), nullptr);
}

TEST_F(X11WorkspaceTest, ARunningApplicationHeldAcrossExitNeverReachesItsSuccessor) {
    auto workspace = makeWorkspace();
    auto child = std::make_unique<ChildApplication>();
    // Taken while the process is alive and without asking it for a window: an application needs
    // none to be found.
    auto app = workspace->runningApplication(child->pid());
    ASSERT_TRUE(app);
    ASSERT_TRUE(child->send("exit"));
    // From the reap on, the kernel may give the pid to another process. Signalling by the bare
    // number could then hit a stranger, which is why both terminate calls below must refuse.
    ASSERT_TRUE(runUntil([&] { return child->reap(); }));
    child.reset();
    EXPECT_TRUE(app->isTerminated());
    EXPECT_FALSE(app->terminate());
    EXPECT_FALSE(app->forceTerminate());
    EXPECT_FALSE(app->isHidden());
    // The path remains available although the process it was read for is gone.
    EXPECT_EQ(app->executablePath(), executable);
}

TEST_F(X11WorkspaceTest, OpenURLPassesOnlyAnAbsoluteURLAsOneArgument) {
    auto workspace = makeWorkspace();
    // The space is percent-encoded, so "x=1 2" arrives as "x=1%202", still within a single
    // argument.
    ASSERT_TRUE(workspace->openURL("https://example.com/releases/latest?x=1 2"));
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(std::filesystem::path(launcher.launches[0].executable).filename(), "xdg-open");
    EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{"https://example.com/releases/latest?x=1%202"});
    EXPECT_FALSE(launcher.launches[0].environment);

    // An option, a relative path, an empty string and a host with a space: each is refused, and
    // the launch count stays at one.
    for (const char* bad : {"--help", "relative/path", "", "http://exa mple.com"})
        EXPECT_FALSE(workspace->openURL(bad)) << bad;
    EXPECT_EQ(launcher.launches.size(), 1u);
}

// Stands in for a desktop's file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // The slot's name and parameters form the D-Bus signature callers must match: an array of
    // strings and a startup id, which is ignored here.
    void ShowFolders(const QStringList& uris, const QString&) { shown += uris; }
};

TEST_F(X11WorkspaceTest, RevealFolderUsesTheFileManagerElseXdgOpen) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    auto workspace = makeWorkspace();
    TempDir dir;
    // The space in the name shows whether the folder's path is encoded when it becomes a URL.
    const std::filesystem::path folder = dir.path() / "with space";
    std::filesystem::create_directory(folder);
    const std::string url = "file://" + dir.str() + "/with%20space";

    EXPECT_FALSE(workspace->revealFolder((dir.path() / "missing").string()));
    EXPECT_FALSE(workspace->revealFolder("relative"));
    EXPECT_TRUE(launcher.launches.empty());

    // No file manager on the bus: xdg-open.
    ASSERT_TRUE(workspace->revealFolder(folder.string()));
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{url});

    // A file manager on the bus is asked instead.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager");
    FakeFileManager manager;
    // The object is registered before the service name, so whoever sees the name can already reach
    // it.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(workspace->revealFolder(folder.string()));
    // The fake manager lives in this thread, so its slot runs only when events are processed.
    ASSERT_TRUE(runUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QString::fromStdString(url)});
    // The file manager answers a ping after its answer to the request: once the ping's
    // answer is here, so is that one, and what the workspace did about it.
    const QDBusPendingCall ping = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.DBus.Peer", "Ping"));
    ASSERT_TRUE(runUntil([&] { return ping.isFinished(); }));
    QCoreApplication::processEvents();
    // Still the single launch from before: the answered request did not fall back to xdg-open as
    // well.
    EXPECT_EQ(launcher.launches.size(), 1u);
    // Gives the name up, so that later tests in this process do not find a file manager on the
    // bus.
    service.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
}

}  // namespace
}  // namespace qv::test

#include "X11WorkspaceTest.moc"
