/*
 * Takes the pid from the text of the link's target alone; nothing here checks that the process
 * still runs.
 */
#include "core/claude/SingletonLock.h"

#include <charconv>
#include <system_error>

#include "platform/Files.h"

namespace qv::SingletonLock {

std::string pathIn(const std::string& userDataDir) { return userDataDir + "/SingletonLock"; }

std::optional<Pid> ownerOf(Files& files, const std::string& userDataDir, const std::optional<std::string>& host) {
    if (userDataDir.empty()) return std::nullopt;
    const auto link = files.linkTarget(pathIn(userDataDir));
    if (!link) return std::nullopt;
    const std::string& target = *link;
    // The host name may hold dashes itself; the pid follows the last one.
    const std::size_t dash = target.rfind('-');
    // npos is tested first, since npos + 1 wraps to 0; "box-" has no digits to read.
    if (dash == std::string::npos || dash + 1 >= target.size()) return std::nullopt;
    if (host && target.compare(0, dash, *host) != 0) return std::nullopt;
    Pid pid = 0;
    const char* end = target.data() + target.size();
    const auto [rest, parsed] = std::from_chars(target.data() + dash + 1, end, pid);
    // from_chars stops at the first non-digit, so "box-12x" gives 12 with rest short of end;
    // "box-0" fails on the range.
    if (parsed != std::errc{} || rest != end || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace qv::SingletonLock
