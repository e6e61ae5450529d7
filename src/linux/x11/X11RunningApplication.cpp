#include "linux/x11/X11RunningApplication.h"

#include <csignal>

namespace qv {

X11RunningApplication::X11RunningApplication(XcbConnection& connection, PidfdProcess process)
    : process_(std::move(process)), windows_(connection) {}

bool X11RunningApplication::terminate() { return process_.sendSignal(SIGTERM); }

bool X11RunningApplication::forceTerminate() { return process_.sendSignal(SIGKILL); }

bool X11RunningApplication::isHidden() const {
    if (process_.isTerminated()) return false;
    const auto windows = windows_.windowsOf(process_.pid());
    if (!windows || windows->empty()) return false;
    for (const xcb_window_t window : *windows)
        if (!windows_.isMinimized(window).value_or(false)) return false;
    return true;
}

void X11RunningApplication::unhide() {
    if (process_.isTerminated()) return;
    const auto windows = windows_.windowsOf(process_.pid());
    if (!windows) return;
    // The first window comes back, as a click on the copy brings back its main window; the
    // others stay where the user put them.
    for (const xcb_window_t window : *windows)
        if (windows_.isMinimized(window).value_or(false)) {
            windows_.restore(window);
            return;
        }
}

void X11RunningApplication::activate() {
    if (process_.isTerminated()) return;
    const auto windows = windows_.windowsOf(process_.pid());
    if (windows && !windows->empty()) windows_.activate(windows->front());
}

}  // namespace qv
