#pragma once

#include <optional>
#include <string>

namespace qv {

// An exclusive lock on a file, held for as long as this object lives (and released by the
// kernel when the process ends, however it ends), so that one agent runs per user.
class InstanceLock {
public:
    // The lock, or nothing when another process holds it or the file cannot be opened.
    static std::optional<InstanceLock> acquire(const std::string& path);
    // Whether another process holds the lock at this path now.
    static bool isHeld(const std::string& path);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace qv
