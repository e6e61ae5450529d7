#include "linux/process/PidfdProcess.h"

#include <unistd.h>

#include <utility>

#include "linux/process/Pidfd.h"
#include "linux/process/ProcFs.h"

namespace qv {

PidfdProcess::PidfdProcess(Pid pid) : pid_(pid) {
    fd_ = Pidfd::open(pid);
    if (fd_ < 0) return;
    // Read the path first, then make sure the pid still named this process all along:
    // if it has exited meanwhile, the path may already belong to a successor.
    auto path = ProcFs::executablePath(pid);
    if (!isTerminated()) executablePath_ = std::move(path);
}

PidfdProcess::~PidfdProcess() { close(); }

PidfdProcess::PidfdProcess(PidfdProcess&& other) noexcept
    : pid_(other.pid_),
      fd_(std::exchange(other.fd_, -1)),
      executablePath_(std::move(other.executablePath_)) {}

PidfdProcess& PidfdProcess::operator=(PidfdProcess&& other) noexcept {
    if (this != &other) {
        close();
        pid_ = other.pid_;
        fd_ = std::exchange(other.fd_, -1);
        executablePath_ = std::move(other.executablePath_);
    }
    return *this;
}

void PidfdProcess::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool PidfdProcess::isTerminated() const {
    if (fd_ < 0) return true;
    return Pidfd::hasExited(fd_);
}

bool PidfdProcess::sendSignal(int signal) const {
    if (fd_ < 0 || isTerminated()) return false;
    return Pidfd::sendSignal(fd_, signal);
}

}  // namespace qv
