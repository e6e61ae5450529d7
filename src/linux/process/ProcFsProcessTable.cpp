#include "linux/process/ProcFsProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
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

// The text of a small file (under /proc); empty when it cannot be read.
std::string readText(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The number that follows `prefix` at the beginning of one of the lines of `text`.
template <typename Number>
std::optional<Number> numberAfter(std::string_view text, std::string_view prefix) {
    std::size_t at = 0;
    while (!text.substr(at).starts_with(prefix)) {
        at = text.find('\n', at);
        if (at == std::string_view::npos) return std::nullopt;
        ++at;
    }
    at += prefix.size();
    Number number{};
    const auto [rest, error] = std::from_chars(text.data() + at, text.data() + text.size(), number);
    if (error != std::errc{}) return std::nullopt;
    return number;
}

// The kernel lists /proc by id, processes only (no threads), after "." and ".." and the entries
// that name no process; the offset of a process's entry in that listing is its id plus this.
constexpr off_t offsetOfProcessEntries = 256 + 2;

// Appends the processes whose ids lie from `first` to `last`, entering the listing of /proc at
// `first` and leaving it after `last`: a few entries more than those wanted are read. False,
// with nothing appended, when the listing could not be entered there.
bool appendListedFrom(Pid first, Pid last, std::vector<Pid>& out) {
    const int fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::size_t before = out.size();
    bool entered = ::lseek(fd, offsetOfProcessEntries + first, SEEK_SET) >= 0;
    // Small reads, so that little is listed beyond `last`.
    alignas(dirent64) char entries[1024];
    for (bool more = entered; more;) {
        const ssize_t got = ::getdents64(fd, entries, sizeof entries);
        if (got < 0) entered = false;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const auto pid = pidOfEntry(entry->d_name);
            // An entry before `first`, or one that names no process: not entered where asked.
            if (!pid || *pid < first) {
                entered = more = false;
                break;
            }
            if (*pid > last) {
                more = false;
                break;
            }
            out.push_back(*pid);
        }
    }
    ::close(fd);
    if (!entered) out.resize(before);
    return entered;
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

std::optional<std::uint64_t> ProcFsProcessTable::idsHandedOut() const {
    return numberAfter<std::uint64_t>(readText("/proc/stat"), "processes ");
}

Pid ProcFsProcessTable::largestPid() const {
    // Read once: the limit changes only by hand, and a stale one at worst has a round of ids
    // taken for more than it was, which costs a listing (processesAmong does not rely on it).
    static const Pid largest = [] {
        const auto limit = numberAfter<Pid>(readText("/proc/sys/kernel/pid_max"), "");
        // The kernel's own default where the limit cannot be read.
        return limit && *limit > 1 ? *limit - 1 : 32767;
    }();
    return largest;
}

std::vector<Pid> ProcFsProcessTable::processesAmong(Pid after, Pid upTo) const {
    std::vector<Pid> among;
    if (after == upTo) return among;
    // By id, as /proc lists them: those after the wrap first.
    const bool entered = after < upTo ? appendListedFrom(after + 1, upTo, among)
                                      : appendListedFrom(1, upTo, among) &&
                                            appendListedFrom(after + 1, std::numeric_limits<Pid>::max(), among);
    if (entered) return among;
    among.clear();
    for (const Pid pid : allPids())
        if (after <= upTo ? pid > after && pid <= upTo : pid > after || pid <= upTo) among.push_back(pid);
    return among;
}

std::vector<Pid> ProcFsProcessTable::inKernelOrder(std::vector<Pid> pids) const {
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    return pids;
}

std::optional<std::string> ProcFsProcessTable::hostName() const {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    return std::string(name);
}

std::string ProcFsProcessTable::reportedFormOf(const std::string& executablePath) const {
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(executablePath.c_str(), nullptr),
                                                          std::free);
    if (!resolved) return executablePath;
    return resolved.get();
}

}  // namespace qv
