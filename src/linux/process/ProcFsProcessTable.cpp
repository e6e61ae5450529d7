#include "linux/process/ProcFsProcessTable.h"

#include <dirent.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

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
    return pids;
}

std::optional<std::string> ProcFsProcessTable::executablePath(Pid pid) const {
    return ProcFs::executablePath(pid);
}

std::optional<std::vector<std::string>> ProcFsProcessTable::arguments(Pid pid) const {
    constexpr int mostReads = 4;
    auto previous = ProcFs::arguments(pid);
    for (int read = 1; previous && read < mostReads; ++read) {
        auto again = ProcFs::arguments(pid);
        if (again == previous) return again;
        previous = std::move(again);
    }
    return previous;
}

std::optional<Pid> ProcFsProcessTable::parentPid(Pid pid) const { return ProcFs::parentPid(pid); }

std::optional<std::string> ProcFsProcessTable::environmentVariable(Pid pid, const std::string& name) const {
    return ProcFs::environmentVariable(pid, name);
}

std::string ProcFsProcessTable::reportedFormOf(const std::string& executablePath) const {
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(executablePath.c_str(), nullptr),
                                                          std::free);
    if (!resolved) return executablePath;
    return resolved.get();
}

}  // namespace qv
