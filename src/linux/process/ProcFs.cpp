#include "linux/process/ProcFs.h"

#include "core/claude/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace qv::ProcFs {

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

// "/proc/<pid>/<leaf>" with its NUL, built without touching the heap.
class ProcPath {
public:
    ProcPath(Pid pid, std::string_view leaf) {
        constexpr std::string_view prefix = "/proc/";
        char* out = text_.data();
        out = std::copy(prefix.begin(), prefix.end(), out);
        out = std::to_chars(out, text_.data() + text_.size(), pid).ptr;
        *out++ = '/';
        out = std::copy(leaf.begin(), leaf.end(), out);
        *out = '\0';
    }
    const char* c_str() const { return text_.data(); }

private:
    // "/proc/" + 11 characters of a signed 32-bit number + "/" + the longest leaf + NUL.
    std::array<char, 48> text_{};
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<std::string> executablePath(Pid pid) {
    if (pid <= 0) return std::nullopt;
    const ProcPath link(pid, "exe");
    // The kernel builds the link text in one page, so PATH_MAX bytes always suffice;
    // a full buffer would mean a truncated path and is treated as unreadable.
    std::array<char, 4096> buffer;
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    std::string path(buffer.data(), static_cast<std::size_t>(length));

    if (path.ends_with(deletedSuffix)) {
        struct stat running {};
        struct stat named {};
        const bool reallyNamedSo = ::stat(link.c_str(), &running) == 0 && ::stat(path.c_str(), &named) == 0 &&
                                   sameFile(running, named);
        if (!reallyNamedSo) path.resize(path.size() - deletedSuffix.size());
    }
    return path;
}

namespace {

// The whole of a /proc/<pid>/<leaf> file; absent when it cannot be read.
std::optional<std::string> readAll(Pid pid, std::string_view leaf) {
    if (pid <= 0) return std::nullopt;
    const ProcPath file(pid, leaf);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;

    std::string contents;
    std::array<char, 4096> chunk;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        contents.append(chunk.data(), static_cast<std::size_t>(got));
        // The kernel fills what was asked as far as the file goes (cmdline, environ and stat
        // alike): a shorter read was the end, and the read that would say so is spared.
        if (static_cast<std::size_t>(got) < chunk.size()) break;
    }
    ::close(fd);
    return contents;
}

}  // namespace

std::optional<Pid> parentPid(Pid pid) {
    const auto stat = readAll(pid, "stat");
    if (!stat) return std::nullopt;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the
    // fields are counted from its last closing parenthesis.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %c %ld", &state, &parent) != 2 || parent < 0) return std::nullopt;
    return static_cast<Pid>(parent);
}

std::optional<std::vector<std::string>> arguments(Pid pid) {
    const auto cmdline = readAll(pid, "cmdline");
    if (!cmdline || cmdline->empty()) return std::nullopt;
    return splitArguments(*cmdline);
}

std::optional<std::string> environmentVariable(Pid pid, std::string_view name) {
    const auto environ = readAll(pid, "environ");
    if (!environ || name.empty()) return std::nullopt;
    const std::string_view all(*environ);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view entry = all.substr(start, end - start);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return std::string(entry.substr(name.size() + 1));
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<std::string> splitArguments(std::string_view cmdline) { return CommandLine::split(cmdline); }

}  // namespace qv::ProcFs
