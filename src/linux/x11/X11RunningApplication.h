#pragma once

#include "linux/process/PidfdProcess.h"
#include "linux/x11/EwmhWindows.h"
#include "platform/RunningApplication.h"

namespace qv {

// A running application on X11: its main process, held by a pidfd so that a pid
// reused by another process is never signalled, and its windows as the window
// manager lists them.
class X11RunningApplication : public RunningApplication {
public:
    // The connection must outlive this object.
    X11RunningApplication(XcbConnection& connection, PidfdProcess process);

    Pid pid() const override { return process_.pid(); }
    std::optional<std::string> executablePath() const override { return process_.executablePath(); }
    bool isTerminated() const override { return process_.isTerminated(); }
    // SIGTERM.
    bool terminate() override;
    // SIGKILL.
    bool forceTerminate() override;
    // There is no application-wide hiding on X11: an application counts as hidden
    // when it has windows and all of them are minimized.
    bool isHidden() const override;
    // Restores its minimized windows.
    void unhide() override;
    // Asks the window manager to activate its first window.
    void activate() override;

private:
    PidfdProcess process_;
    mutable EwmhWindows windows_;
};

}  // namespace qv
