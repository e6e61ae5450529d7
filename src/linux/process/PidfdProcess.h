#pragma once

#include <optional>
#include <string>

#include "platform/Pid.h"

namespace qv {

// One process held by a pidfd (a file descriptor that refers to the process itself,
// not to its number). Once opened, the descriptor keeps naming that same process: after
// it has exited and been reaped, and its pid has been handed to a new process, nothing
// done through this object reaches the newcomer.
//
// - Opened at construction from a pid. isValid() is false when no such process existed
//   then (or pidfds are unavailable); an invalid object counts as terminated and
//   signals nothing.
// - isTerminated(): the process has exited (a zombie not yet reaped counts as exited).
// - sendSignal(): pidfd_send_signal, so a reused pid is never signalled; false once the
//   process has exited.
// - fd(): the pidfd, for exit watching. It becomes readable when the process exits
//   (QSocketNotifier / poll / epoll on read). Owned by this object: do not close it.
// - executablePath(): read from /proc/<pid>/exe at construction, while the pidfd
//   proved that pid still named this process. Kept, so it stays available after exit.
//
// Reaping is not this class's business: whoever started the process reaps it.
// Move-only; the descriptor is closed with the object. No X11 or Qt in here.
class PidfdProcess {
public:
    explicit PidfdProcess(Pid pid);
    ~PidfdProcess();
    PidfdProcess(PidfdProcess&& other) noexcept;
    PidfdProcess& operator=(PidfdProcess&& other) noexcept;
    PidfdProcess(const PidfdProcess&) = delete;
    PidfdProcess& operator=(const PidfdProcess&) = delete;

    bool isValid() const { return fd_ >= 0; }
    Pid pid() const { return pid_; }
    int fd() const { return fd_; }
    const std::optional<std::string>& executablePath() const { return executablePath_; }

    bool isTerminated() const;
    // True when the signal was sent to the still running process. Signal 0 only probes.
    bool sendSignal(int signal) const;

private:
    void close();

    Pid pid_ = 0;
    int fd_ = -1;
    std::optional<std::string> executablePath_;
};

}  // namespace qv
