/*
 * Ties a non-blocking flock to an open descriptor, so closing that descriptor gives up the lock;
 * the file itself stays on disk.
 */
#include "linux/system/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

namespace {

int openLockFile(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::optional<InstanceLock> InstanceLock::acquire(const std::string& path) {
    const int fd = openLockFile(path);
    if (fd < 0) return std::nullopt;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

bool InstanceLock::isHeld(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared request fails while an exclusive lock is held, yet simultaneous probes do not block
    // one another.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
    close(fd);
    return held;
}

// The source gives up its descriptor, so its destructor cannot close it and release the lock.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace qv
