#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

// Chromium's single-instance lock of a data directory: <dir>/SingletonLock, a symbolic
// link to "<host>-<pid>". A second start on a held directory leaves its arguments in
// <dir>/SingletonHandover-<pid> for the holder, signals it (SIGUSR2) and ends.
class StandInLock {
public:
    explicit StandInLock(std::filesystem::path dataDir);
    ~StandInLock();
    StandInLock(const StandInLock&) = delete;
    StandInLock& operator=(const StandInLock&) = delete;

    // Takes the lock (a stale one, of a process that is gone, is replaced). When another
    // live process holds it, returns that process's pid instead.
    std::optional<int> acquire();
    // Leaves the arguments for the holder and wakes it.
    bool handOver(int holder, const std::vector<std::string>& arguments) const;
    // The arguments handed over since the last call, oldest first.
    std::vector<std::vector<std::string>> takeHandovers() const;

private:
    std::filesystem::path dataDir_;
    std::filesystem::path link_;
    std::string target_;
    bool held_ = false;
};

}  // namespace qv::standin
