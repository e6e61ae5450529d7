// What the workspace backend costs the agent while nothing happens:
//
//   scripts/virtual-desktop.sh <build>/bin/bench_idle_workspace [seconds] [copies]
//
// Wires the real backends as the agent does (xcb connection, workspace, accessibility, the
// launcher, the Qt main queue, Claude control and live state), starts the given number of
// stand-in Claude Desktop copies (3 by default) through Claude control, waits until live
// state reports every one running with its window managed, lets a second pass, and then runs
// the event loop untouched for the given time (60 s by default). Prints this process's CPU
// time (utime + stime from /proc/self/stat, and from getrusage), its voluntary context switches (wake-ups) and
// the reconciliations made meanwhile; then quits the copies and waits for them.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/claude/ClaudeControl.h"
#include "core/live/LiveState.h"
#include "core/profiles/ProfileStore.h"
#include "linux/process/PosixSpawnTaskLauncher.h"
#include "linux/process/ProcFsProcessTable.h"
#include "linux/system/JsonUserDefaults.h"
#include "linux/system/QtMainQueue.h"
#include "linux/system/SystemHomeDirectory.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/X11Workspace.h"
#include "linux/x11/XcbConnection.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/SystemFiles.h"

namespace {

namespace fs = std::filesystem;

// utime + stime of this process, in seconds.
double cpuSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(") ") + 2));
    std::string field;
    // Fields 3..13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) rest >> field;
    unsigned long long user = 0, system = 0;
    rest >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

rusage usageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

// User + system time from getrusage, in seconds (finer than the clock ticks of /proc).
double rusageSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class CountingDelegate : public qv::LiveStateDelegate {
public:
    void liveStateDidChange(const std::vector<qv::ProfileInfo>& infos) override {
        ++reconciliations;
        running = 0;
        for (const auto& info : infos) running += info.running ? 1 : 0;
    }
    void liveStateFoundCollisions(const std::vector<qv::DirCollision>&) override { ++reconciliations; }

    int reconciliations = 0;
    int running = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int copies = argc > 2 ? std::atoi(argv[2]) : 3;

    char pattern[] = "/tmp/qv-idle-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("QV_STANDIN_MAX_SECONDS", std::to_string(seconds + 60).c_str(), 1);
    int status = 0;
    {
        qv::XcbConnection x;
        if (!x.isConnected()) {
            std::fprintf(stderr, "no X server: run under scripts/virtual-desktop.sh\n");
            fs::remove_all(home);
            return 1;
        }
        qv::SystemHomeDirectory homeDirectory;
        qv::JsonUserDefaults defaults(home / "defaults.json");
        defaults.set("ClaudeAppPath", std::string(QV_STANDIN_BUNDLE));
        qv::ProcFsProcessTable processes;
        qv::PosixSpawnTaskLauncher launcher;
        qv::X11Workspace workspace(x, launcher);
        qv::X11Accessibility accessibility(x);
        qv::QtMainQueue mainQueue;
        qv::test::FakeOpenPanel openPanel;
        qv::test::FakeAlertPresenter alerts;
        qv::test::FakeApplication app;
        qv::ProfileStore store(homeDirectory, qv::test::systemFiles());
        qv::ClaudeControl claude({defaults, homeDirectory, processes, launcher, workspace, accessibility, mainQueue,
                                  openPanel, alerts, app},
                                 {});
        auto delegate = std::make_shared<CountingDelegate>();
        qv::LiveState live(workspace, store, claude);
        live.setDelegate(delegate);

        for (int i = 0; i < copies; ++i) {
            const std::string name = "copy" + std::to_string(i + 1);
            const auto profile = store.create(name, (home / name / "code").string(), (home / name / "app").string());
            if (!claude.launch(profile)) {
                std::fprintf(stderr, "could not start %s\n", name.c_str());
                status = 1;
            }
        }

        // Ready when live state, driven by the notifications alone, has every copy running
        // and each has a window.
        auto ready = [&] {
            if (delegate->running < copies) return false;
            for (const auto& instance : claude.runningInstances()) {
                const auto windows = accessibility.windows(instance.pid);
                if (!windows || windows->empty()) return false;
            }
            return true;
        };
        QTimer settle;
        QObject::connect(&settle, &QTimer::timeout, [&] {
            if (!ready()) return;
            settle.stop();
            QTimer::singleShot(1000, [&] {
                const int reconciliationsBefore = delegate->reconciliations;
                const double cpuBefore = cpuSeconds();
                const rusage usageBefore = usageNow();
                QTimer::singleShot(seconds * 1000, [&, reconciliationsBefore, cpuBefore, usageBefore] {
                    const rusage usageAfter = usageNow();
                    std::printf("idle for %d s with %d stand-in copies: agent CPU %.0f ms by /proc/self/stat "
                                "(10 ms ticks), %.3f ms by getrusage; wake-ups %ld, reconciliations %d\n",
                                seconds, copies, (cpuSeconds() - cpuBefore) * 1000,
                                (rusageSeconds(usageAfter) - rusageSeconds(usageBefore)) * 1000,
                                usageAfter.ru_nvcsw - usageBefore.ru_nvcsw,
                                delegate->reconciliations - reconciliationsBefore);
                    claude.quitAll([] { QCoreApplication::quit(); });
                });
            });
        });
        settle.start(50);
        QTimer::singleShot((seconds + 30) * 1000, [&] {
            std::fprintf(stderr, "gave up: %d of %d copies seen running\n", delegate->running, copies);
            status = 1;
            claude.quitAll([] { QCoreApplication::quit(); });
        });
        if (application.exec() != 0) status = 1;

        // Every copy was quit; reap them before leaving.
        for (int i = 0; i < 200 && !launcher.children().empty(); ++i) {
            launcher.reapExited();
            usleep(10'000);
        }
    }
    fs::remove_all(home);
    return status;
}
