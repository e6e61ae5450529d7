#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

// Chromium's single-instance lock of a data directory: <dir>/SingletonLock, a symbolic
// link to "<host>-<pid>", and <dir>/SingletonSocket, a symbolic link naming the holder's
// listening socket ("@<name>", in the abstract namespace: a data directory's path may be
// longer than a socket address holds, and nothing is left behind when the holder is killed).
// A second start on a held directory sends its arguments over that socket, waits for the
// holder's acknowledgement and ends.
class StandInLock {
public:
    explicit StandInLock(std::filesystem::path dataDir);
    ~StandInLock();
    StandInLock(const StandInLock&) = delete;
    StandInLock& operator=(const StandInLock&) = delete;

    // Takes the lock (a stale one, of a process that is gone, is replaced). When another
    // live process holds it, returns that process's pid instead.
    std::optional<int> acquire();
    // Sends the arguments to the holder; true once it has acknowledged them.
    bool handOver(const std::vector<std::string>& arguments) const;
    // The holder's listening socket (-1 until the lock is held): readable when a second
    // start is waiting.
    int socketFd() const { return listener_; }
    // The arguments of every second start waiting now, in the order they connected.
    std::vector<std::vector<std::string>> takeHandovers() const;

private:
    std::filesystem::path dataDir_;
    void listen();

    std::filesystem::path link_;
    std::filesystem::path socketLink_;
    std::string socketName_;
    std::string target_;
    int listener_ = -1;
    bool held_ = false;
};

}  // namespace qv::standin
