/*
 * Finds the home and configuration folders, asking the environment first and falling back to the
 * password database for the home. Lookups by uid and by user name share one retry loop and differ
 * only in the function passed to it. Paths come back without trailing slashes, except for the root
 * itself.
 */
#include "linux/system/SystemHomeDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

namespace qv {

namespace {

// Without trailing slashes, except that the root directory stays "/".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Looks up one password entry with a buffer that grows until it fits; the home directory, if any.
std::optional<std::string> homeFromPasswd(
    const std::function<int(passwd*, char*, std::size_t, passwd**)>& lookup) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. Starting from 1024 bytes, ten doublings reach 1 MiB;
        // an ERANGE at that size is treated as a failure below.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry is no error: the lookup returns 0 and leaves found null.
        if (error != 0 || !found || !found->pw_dir || !found->pw_dir[0]) return std::nullopt;
        // pw_dir points into buffer, so the path must be copied out before returning.
        return withoutTrailingSlash(found->pw_dir);
    }
}

}  // namespace

std::string SystemHomeDirectory::currentUserHome() const {
    if (const char* home = std::getenv("HOME"); home && home[0]) return withoutTrailingSlash(home);
    const uid_t uid = ::getuid();
    auto home = homeFromPasswd([uid](passwd* entry, char* buffer, std::size_t size, passwd** found) {
        return ::getpwuid_r(uid, entry, buffer, size, found);
    });
    return home.value_or("/");
}

std::string SystemHomeDirectory::configHome() const {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return withoutTrailingSlash(xdg);
    const std::string home = currentUserHome();
    // For the root, plain joining would give "//.config"; the empty prefix gives "/.config".
    return (home == "/" ? "" : home) + "/.config";
}

std::optional<std::string> SystemHomeDirectory::homeOfUser(const std::string& user) const {
    if (user.empty()) return std::nullopt;
    return homeFromPasswd([&user](passwd* entry, char* buffer, std::size_t size, passwd** found) {
        return ::getpwnam_r(user.c_str(), entry, buffer, size, found);
    });
}

}  // namespace qv
