// The stand-in Claude Desktop: what the agent relies on of the real application and
// nothing more. See README.md beside this file for its behaviour and control files.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "StandInHelper.h"
#include "StandInIdentity.h"
#include "StandInLock.h"
#include "StandInProcessTitle.h"
#include "StandInRecord.h"
#include "StandInWindows.h"
#if QV_STANDIN_WAYLAND
#include "StandInWaylandWindow.h"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::string_view userDataDirPrefix = "--user-data-dir=";
constexpr std::string_view helperPrefix = "--type=";
constexpr std::string_view ozonePrefix = "--ozone-platform=";
// How Chromium hands a second start's activation token to the running copy.
constexpr std::string_view activationTokenPrefix = "--xdg-activation-token=";
// The main process rewrites its argument area this long after its start, as Chromium does.
constexpr auto titleDelay = std::chrono::milliseconds(300);

bool isNullDevice(int fd) {
    struct stat of {}, null {};
    return fstat(fd, &of) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(of.st_mode) &&
           of.st_rdev == null.st_rdev;
}

bool isPipe(int fd) {
    struct stat of {};
    return fstat(fd, &of) == 0 && S_ISFIFO(of.st_mode);
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The number in a control file; absent when the file does not exist or holds no number.
std::optional<long> controlNumber(const fs::path& file) {
    std::ifstream in(file);
    long value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

// The own-frame control file: present, the main window draws its own frame; four numbers in
// it (left, right, top, bottom) replace the shadow margin's.
std::optional<qv::standin::OwnFrame> ownFrameControl(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    qv::standin::OwnFrame frame;
    std::array<int, 4> margin{};
    if (in >> margin[0] >> margin[1] >> margin[2] >> margin[3]) frame.margin = margin;
    return frame;
}

bool controlExists(const fs::path& file) {
    std::error_code error;
    return fs::exists(file, error);
}

// The first "--user-data-dir=" argument, as Chromium takes it; else the untouched install's.
std::string userDataDir(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.starts_with(userDataDirPrefix)) return argument.substr(userDataDirPrefix.size());
    }
    const auto config = environmentValue("XDG_CONFIG_HOME");
    if (config && config->starts_with('/')) return *config + "/Claude";
    return environmentValue("HOME").value_or("") + "/.config/Claude";
}

// Stops every helper and waits for it; one that does not end at once is killed.
void stopHelpers(std::vector<int>& pids) {
    for (const int pid : pids) kill(pid, SIGTERM);
    for (const int pid : pids) {
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = waitpid(pid, nullptr, WNOHANG) != 0;
            if (!ended) usleep(10'000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pids.clear();
}

std::vector<int> signalsIn(const sigset_t& set) {
    std::vector<int> result;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&set, signal) == 1) result.push_back(signal);
    }
    return result;
}

std::vector<int> ignoredSignals() {
    std::vector<int> result;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) result.push_back(signal);
    }
    return result;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qv::standin;
    const Clock::time_point started = Clock::now();

    StandInRecord record;
    record.pid = getpid();
    record.arguments.assign(argv + 1, argv + argc);
    record.userDataDir = userDataDir(record.arguments);
    for (const std::string& argument : record.arguments)
        if (argument.starts_with(helperPrefix)) return runHelper(argc, argv, record.userDataDir);
    // A program that cannot run here (Chromium as root without --no-sandbox): its last words,
    // and the end.
    if (std::ifstream failure(fs::path(record.userDataDir) / "fail-at-start"); failure) {
        std::cerr << failure.rdbuf() << std::flush;
        return 1;
    }
    record.claudeConfigDir = environmentValue("CLAUDE_CONFIG_DIR");
    record.stdoutIsNullDevice = isNullDevice(STDOUT_FILENO);
    record.stderrIsPipe = isPipe(STDERR_FILENO);
    record.ignoredSignalsAtStart = ignoredSignals();

    sigset_t handled, before;
    sigemptyset(&handled);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1}) sigaddset(&handled, signal);
    sigprocmask(SIG_BLOCK, &handled, &before);
    record.blockedSignalsAtStart = signalsIn(before);
    const int signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) return 1;
    // A pipe whose reader has gone must not end the program before it has cleaned up.
    signal(SIGPIPE, SIG_IGN);

    std::error_code error;
    fs::create_directories(record.userDataDir, error);
    const fs::path dataDir = record.userDataDir;
    // One copy per data directory: a second start hands its arguments over and ends,
    // before it touches the first one's record or shows a window.
    StandInLock lock(dataDir);
    if (lock.acquire()) {
        std::vector<std::string> handed = record.arguments;
        if (const auto token = environmentValue("XDG_ACTIVATION_TOKEN"); token && !token->empty())
            handed.push_back(std::string(activationTokenPrefix) + *token);
        return lock.handOver(handed) ? 0 : 1;
    }

    // Never outlive a test run: a hard cap on the lifetime, and the end of the X server.
    const long maxSeconds = std::strtol(environmentValue("QV_STANDIN_MAX_SECONDS").value_or("600").c_str(), nullptr, 10);
    const Clock::time_point endOfLife = started + std::chrono::seconds(maxSeconds > 0 ? maxSeconds : 600);

    // As Electron: a native Wayland window on a Wayland session unless told to use X11.
    std::optional<std::string> ozone;
    for (const std::string& argument : record.arguments)
        if (argument.starts_with(ozonePrefix)) ozone = argument.substr(ozonePrefix.size());
    const bool wayland = ozone ? *ozone == "wayland"
                               : environmentValue("XDG_SESSION_TYPE") == std::optional<std::string>("wayland");
    const StandInIdentity identity = standInIdentity(record.arguments, environmentValue("CHROME_DESKTOP"));
    std::optional<StandInWindows> windows;
    (void)wayland;
#if QV_STANDIN_WAYLAND
    std::optional<qv::standin::StandInWaylandWindow> waylandWindow;
    if (wayland && environmentValue("WAYLAND_DISPLAY")) {
        waylandWindow.emplace();
        if (!waylandWindow->isConnected()) return 2;
        record.waylandWindow = true;
    } else
#endif
    if (environmentValue("DISPLAY")) {
        // Without a Wayland display Chromium falls back to X11.
        windows.emplace(identity);
        if (!windows->isConnected()) return 2;
    }

    std::string dataDirArgument;
    for (const std::string& argument : record.arguments) {
        if (argument.starts_with(userDataDirPrefix)) {
            dataDirArgument = argument;
            break;
        }
    }
    // Chromium's helpers: the same program, marked "--type=".
    std::vector<int> helpers;
    for (const char* type : {"zygote", "renderer"})
        if (const int pid = startHelper(type, dataDirArgument); pid > 0) helpers.push_back(pid);
    record.helperPids = helpers;
    record.helperPid = helpers.empty() ? 0 : helpers.front();
    record.addLinks(record.arguments);
    record.write();

    const std::string title = "Claude \u2014 " + record.userDataDir;
    // Time points of what is due; never = not due at all.
    constexpr Clock::time_point never = Clock::time_point::max();
    Clock::time_point windowDue =
        started + std::chrono::milliseconds(std::max(0L, controlNumber(dataDir / "delay-window-ms").value_or(0)));
    Clock::time_point quitDue = never;
    Clock::time_point titleDue = started + titleDelay;
    int status = 0;

    auto update = [&] {
        record.window = windows ? windows->mainWindow() : std::nullopt;
        record.dialog = windows ? windows->dialog() : std::nullopt;
        record.write();
    };

    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= endOfLife) {
            status = 3;
            break;
        }
        if (now >= quitDue) break;
        if (now >= titleDue) {
            titleDue = never;
            setProcessTitle(argc, argv, chromiumTitle(argc, argv));
        }
        if (now >= windowDue) {
            windowDue = never;
            if (windows) {
                const auto ownFrame = ownFrameControl(dataDir / "own-frame");
                windows->showMainWindow(title, ownFrame);
                if (ownFrame) {
                    record.ownFrameMargin = std::vector<int>(ownFrame->margin.begin(), ownFrame->margin.end());
                    for (const auto& button : ownFrame->buttons(StandInWindows::mainWidth))
                        record.captionButtons.push_back(std::vector<int>(button.begin(), button.end()));
                }
            }
#if QV_STANDIN_WAYLAND
            if (waylandWindow) waylandWindow->show(title, identity.waylandAppId);
#endif
            update();
        }

        const Clock::time_point next = std::min({endOfLife, windowDue, quitDue, titleDue});
        int displayFd = windows ? windows->fd() : -1;
#if QV_STANDIN_WAYLAND
        if (waylandWindow) displayFd = waylandWindow->fd();
#endif
        pollfd fds[3] = {{signals, POLLIN, 0}, {displayFd, POLLIN, 0}, {lock.socketFd(), POLLIN, 0}};
        if (poll(fds, 3, millisecondsUntil(next)) < 0 && errno != EINTR) {
            status = 1;
            break;
        }

        if (windows) {
            if (windows->handleEvents()) update();
            if (!windows->isConnected()) {
                // The X server is gone, and with it the desktop this copy lived on.
                status = 2;
                break;
            }
        }

#if QV_STANDIN_WAYLAND
        if (waylandWindow && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            waylandWindow->handleEvents();
            if (!waylandWindow->isConnected()) {
                status = 2;
                break;
            }
        }
#endif

        if (fds[2].revents & POLLIN) {
            // Second starts on this data directory: take their arguments, come forward.
            for (auto& arguments : lock.takeHandovers()) {
                record.addLinks(arguments);
                for (const std::string& argument : arguments)
                    if (argument.starts_with(activationTokenPrefix))
                        record.activationTokens.push_back(argument.substr(activationTokenPrefix.size()));
                record.handedOver.push_back(std::move(arguments));
            }
            if (windows) windows->activate();
#if QV_STANDIN_WAYLAND
            if (waylandWindow && !record.activationTokens.empty())
                waylandWindow->activate(record.activationTokens.back());
#endif
            update();
        }

        signalfd_siginfo info{};
        bool recordRequested = false;
        while (read(signals, &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGCHLD) {
                for (pid_t ended; (ended = waitpid(-1, nullptr, WNOHANG)) > 0;) std::erase(helpers, ended);
                continue;
            }
            if (info.ssi_signo == SIGUSR1) {
                // A test asks for the record. It is written once every pending signal has
                // been read (lower numbers come first), so once it shows this request it
                // also shows every signal that was sent before it.
                ++record.recordRequests;
                recordRequested = true;
                continue;
            }
            if (info.ssi_signo != SIGTERM) {
                quitDue = Clock::now();
                continue;
            }
            ++record.quitRequests;
            if (controlExists(dataDir / "on-quit-dialog")) {
                if (windows) windows->showDialog("Claude \u2014 Quit?");
            } else if (controlExists(dataDir / "on-quit-close-windows")) {
                if (windows) windows->closeAll();
            } else if (quitDue == never) {
                const long delay = std::max(0L, controlNumber(dataDir / "quit-delay-ms").value_or(0));
                quitDue = Clock::now() + std::chrono::milliseconds(delay);
            }
            update();
        }
        if (recordRequested) update();
    }

    stopHelpers(helpers);
    windows.reset();
#if QV_STANDIN_WAYLAND
    waylandWindow.reset();
#endif
    return status;
}
