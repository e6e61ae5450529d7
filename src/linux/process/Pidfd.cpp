#include "linux/process/Pidfd.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace qv::Pidfd {

int open(Pid pid) {
    if (pid <= 0) return -1;
    // pidfds are always close-on-exec.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0U);
    return fd < 0 ? -1 : static_cast<int>(fd);
}

bool hasExited(int pidfd) {
    // A pidfd turns readable when its process exits.
    pollfd entry{pidfd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready >= 0) return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLNVAL)) != 0;
    // poll itself failed (out of memory): ask the kernel whether the process is still there.
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0U) < 0 && errno == ESRCH;
}

bool sendSignal(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U) == 0;
}

}  // namespace qv::Pidfd
