// Measures what the X11 backends cost while nothing happens on the desktop:
//
//   scripts/virtual-desktop.sh <build>/bin/x11_idle_probe [seconds] [applications]
//
// Starts the given number of test applications (3 by default), each with a window,
// observes the workspace's five notifications and every window of theirs as the agent
// does, waits until all windows are known, and then runs the event loop for the given
// time (60 s by default). Prints the CPU time and the wake-ups (voluntary context
// switches) of this process over that time, and what was delivered meanwhile.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ChildApplication.h"
#include "linux/process/PosixSpawnTaskLauncher.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/X11Workspace.h"
#include "linux/x11/XcbConnection.h"

namespace {

struct Usage {
    double cpuSeconds = 0;
    long wakeups = 0;
};

Usage usageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int count = argc > 2 ? std::atoi(argv[2]) : 3;

    qv::XcbConnection connection;
    if (!connection.isConnected()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    qv::PosixSpawnTaskLauncher launcher;
    qv::X11Workspace workspace(connection, launcher);
    qv::X11Accessibility accessibility(connection);
    int notifications = 0;
    for (const auto event : {qv::WorkspaceEvent::didLaunch, qv::WorkspaceEvent::didTerminate,
                             qv::WorkspaceEvent::didActivate, qv::WorkspaceEvent::didHide,
                             qv::WorkspaceEvent::didUnhide})
        workspace.addObserver(event, [&](const qv::WorkspaceNotification&) { ++notifications; });

    std::vector<std::unique_ptr<qv::test::ChildApplication>> children;
    for (int i = 0; i < count; ++i) {
        children.push_back(std::make_unique<qv::test::ChildApplication>());
        children.back()->send("window");
    }
    int observed = 0;
    int windowEvents = 0;
    QTimer settle;
    QObject::connect(&settle, &QTimer::timeout, [&] {
        if (observed < count) {
            observed = 0;
            for (const auto& child : children) {
                const auto windows = accessibility.windows(child->pid());
                if (windows && !windows->empty()) ++observed;
            }
            if (observed < count) return;
            for (const auto& child : children) {
                const auto windows = accessibility.windows(child->pid()).value_or(std::vector<qv::WindowRef>{});
                for (const qv::WindowRef window : windows)
                    accessibility.addWindowObserver(child->pid(), window, [&](qv::WindowEvent) { ++windowEvents; });
            }
        }
        settle.stop();
        // Let the start-up settle, then measure.
        QTimer::singleShot(1000, [&] {
            notifications = 0;
            windowEvents = 0;
            const Usage before = usageNow();
            QTimer::singleShot(seconds * 1000, [&, before] {
                const Usage after = usageNow();
                std::printf("idle for %d s with %d applications: CPU %.3f ms, wake-ups %ld, "
                            "notifications %d, window events %d\n",
                            seconds, count, (after.cpuSeconds - before.cpuSeconds) * 1000,
                            after.wakeups - before.wakeups, notifications, windowEvents);
                QCoreApplication::quit();
            });
        });
    });
    settle.start(100);
    return app.exec();
}
