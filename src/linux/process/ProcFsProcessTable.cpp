#include "linux/process/ProcFsProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "linux/process/ProcFs.h"

namespace qv {

namespace {

// A pid from a /proc entry name; other entries ("self", "sys", ...) are not processes.
std::optional<Pid> pidOfEntry(const char* name) {
    const char* end = name + std::strlen(name);
    Pid pid = 0;
    const auto [rest, error] = std::from_chars(name, end, pid);
    if (error != std::errc{} || rest != end || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

std::vector<Pid> ProcFsProcessTable::allPids() const {
    std::vector<Pid> pids;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir("/proc"), ::closedir);
    if (!directory) return pids;
    pids.reserve(512);
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        if (const auto pid = pidOfEntry(entry->d_name)) pids.push_back(*pid);
    }
    // Areas are kept for the few processes whose arguments are asked for; those of ended
    // processes are dropped once there are more than a handful.
    if (acceptedArguments_.size() > 64) {
        const std::unordered_set<Pid> listed(pids.begin(), pids.end());
        std::erase_if(acceptedArguments_, [&listed](const auto& entry) { return !listed.contains(entry.first); });
    }
    return pids;
}

std::optional<std::string> ProcFsProcessTable::executablePath(Pid pid) const {
    return ProcFs::executablePath(pid);
}

std::optional<std::vector<std::string>> ProcFsProcessTable::arguments(Pid pid) const {
    constexpr int mostReads = 4;
    auto previous = ProcFs::arguments(pid);
    if (!previous) {
        acceptedArguments_.erase(pid);
        return previous;
    }
    // The area accepted last time, read again unchanged, is no process caught halfway through.
    if (const auto accepted = acceptedArguments_.find(pid);
        accepted != acceptedArguments_.end() && accepted->second == *previous)
        return previous;
    for (int read = 1; previous && read < mostReads; ++read) {
        auto again = ProcFs::arguments(pid);
        if (again == previous) {
            acceptedArguments_[pid] = *again;
            return again;
        }
        previous = std::move(again);
    }
    return previous;
}

std::optional<Pid> ProcFsProcessTable::parentPid(Pid pid) const { return ProcFs::parentPid(pid); }

std::optional<std::string> ProcFsProcessTable::environmentVariable(Pid pid, const std::string& name) const {
    return ProcFs::environmentVariable(pid, name);
}

std::optional<Pid> ProcFsProcessTable::lastCreatedPid() const {
    // "0.52 0.58 0.59 2/1234 56789": the last pid follows the last space.
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[128];
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    if (length <= 0) return std::nullopt;
    std::string_view line(text, static_cast<std::size_t>(length));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    Pid pid = 0;
    const auto [rest, error] = std::from_chars(line.data() + space + 1, line.data() + line.size(), pid);
    if (error != std::errc{} || rest != line.data() + line.size() || pid < 0) return std::nullopt;
    return pid;
}

std::string ProcFsProcessTable::reportedFormOf(const std::string& executablePath) const {
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(executablePath.c_str(), nullptr),
                                                          std::free);
    if (!resolved) return executablePath;
    return resolved.get();
}

}  // namespace qv
