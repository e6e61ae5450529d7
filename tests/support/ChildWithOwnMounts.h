#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace qv::test {

// Runs `body` in a forked child and returns what it reports, or why it did not.
inline std::string reportOfChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string report = body();
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child died: " + report;
    return report;
}

// In a user namespace just made, maps the user and group it was made by to root.
inline void mapToRoot(uid_t uid, gid_t gid) {
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
}

// Runs `body` in a child process with a private mount namespace, where it may mount a small
// tmpfs. Returns what the child reports: "" when all went well, "skip: ..." when the namespace or
// mount is not available, else the failure.
inline std::string inChildWithOwnMounts(const std::function<std::string()>& body) {
    return reportOfChild([&body]() -> std::string {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "skip: no private mount namespace (neither root nor user namespaces)";
        // In a new user namespace, map ourselves to root so that mount is allowed.
        if (uid != 0 || ::geteuid() != 0) mapToRoot(uid, gid);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: cannot make mounts private";
        return body();
    });
}

// Runs `body` in a child process in a user namespace of its own, as its root, where it may set
// the namespace's own limits (/proc/sys/user). Returns what the child reports, or "skip: ..." when
// no user namespace may be made.
inline std::string inChildWithOwnUserNamespace(const std::function<std::string()>& body) {
    return reportOfChild([&body]() -> std::string {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER) != 0) return "skip: no user namespace may be made";
        mapToRoot(uid, gid);
        return body();
    });
}

// Fills the file system of `filler` (a new file) to its last byte.
inline void fillToTheLastByte(const std::filesystem::path& filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const char one = 'f';
    while (::write(fd, &one, 1) > 0) {
    }
    ::close(fd);
}

}  // namespace qv::test
