/*
 * Works out from a process's argument area whether it is a helper, which data directory it was
 * given and which Ozone platform it asked for. Raw bytes are first split at their NULs. The area
 * is then read argument by argument, unless it has been rewritten as one space-joined string;
 * there the end of the data directory has to be searched for, with the lock check and the disk as
 * evidence. Either way a helper is reported without a data directory.
 */
#include "core/claude/CommandLine.h"

#include <algorithm>

#include "platform/Files.h"

namespace qv {

namespace {

constexpr std::string_view userDataDirPrefix = "--user-data-dir=";
constexpr std::string_view helperPrefix = "--type=";
constexpr std::size_t maxValueEnds = 256;
constexpr std::string_view ozonePrefixes[] = {"--ozone-platform=", "--ozone-platform-hint="};

// Positions in `text` where an argument beginning with `prefix` starts.
std::vector<std::size_t> argumentStarts(std::string_view text, std::string_view prefix) {
    std::vector<std::size_t> starts;
    // A match must open the text or follow a space. A value containing a space can still produce
    // one, so callers exclude the data directory's range themselves.
    for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1))
        if (at == 0 || text[at - 1] == ' ') starts.push_back(at);
    return starts;
}

ProcessIdentity identifySeparate(const std::vector<std::string>& area) {
    ProcessIdentity identity;
    std::optional<std::string> ozone[2];
    // Argument 0 is the program's own name and says nothing about its role.
    for (std::size_t i = 1; i < area.size(); ++i) {
        const std::string& argument = area[i];
        if (argument.starts_with(helperPrefix)) identity.helper = true;
        // The first data directory counts, whereas for the Ozone options below the last value
        // does.
        if (!identity.userDataDir && argument.starts_with(userDataDirPrefix))
            identity.userDataDir = argument.substr(userDataDirPrefix.size());
        for (std::size_t k = 0; k < 2; ++k)
            if (argument.starts_with(ozonePrefixes[k])) ozone[k] = argument.substr(ozonePrefixes[k].size());
    }
    // Done after the loop because "--type=" may come after the data directory.
    if (identity.helper) identity.userDataDir.reset();
    // The explicit platform wins over the hint, whichever came later.
    identity.ozonePlatform = ozone[0] ? ozone[0] : ozone[1];
    return identity;
}

// The last value of an option whose values hold no spaces, outside [skipBegin, skipEnd).
std::optional<std::string> lastWordValue(std::string_view text, std::string_view prefix, std::size_t skipBegin,
                                         std::size_t skipEnd) {
    std::optional<std::string> value;
    for (const std::size_t at : argumentStarts(text, prefix)) {
        if (skipBegin != std::string_view::npos && at >= skipBegin && at < skipEnd) continue;
        const std::size_t begin = at + prefix.size();
        // With no further space, the length is still larger than what remains, so the value runs
        // to the end of the text.
        value = std::string(text.substr(begin, text.find(' ', begin) - begin));
    }
    return value;
}

ProcessIdentity identifyJoined(std::string_view text, const CommandLine::LockCheck& ownsLock, Files& files) {
    ProcessIdentity identity;
    std::size_t valueBegin = std::string_view::npos;
    std::size_t valueEnd = std::string_view::npos;
    const auto helperStarts = argumentStarts(text, helperPrefix);
    const auto starts = argumentStarts(text, userDataDirPrefix);
    // Chromium puts a helper's "--type=" first; such a process is settled without looking
    // for where its data directory ends, which costs a look at the disk per space.
    if (!helperStarts.empty() && (starts.empty() || helperStarts.front() < starts.front())) {
        identity.helper = true;
        return identity;
    }
    if (!starts.empty()) {
        valueBegin = starts.front() + userDataDirPrefix.size();
        // Every space may end the value. For "--user-data-dir=/home/u/My Data --foo" the
        // candidates are "/home/u/My", "/home/u/My Data" and "/home/u/My Data --foo". At most 255
        // spaces are taken, plus the end of the text.
        std::vector<std::size_t> ends;
        // A directory rarely holds this many spaces; a very long area is not probed further.
        for (std::size_t at = text.find(' ', valueBegin);
             at != std::string_view::npos && ends.size() + 1 < maxValueEnds; at = text.find(' ', at + 1))
            ends.push_back(at);
        ends.push_back(text.size());

        auto candidate = [&](std::size_t end) { return std::string(text.substr(valueBegin, end - valueBegin)); };
        // The lock check is the strongest evidence and goes first, from the shortest candidate up.
        // It may be absent.
        for (const std::size_t end : ends) {
            if (ownsLock && ownsLock(candidate(end))) {
                valueEnd = end;
                break;
            }
        }
        // Without a lock, the longest existing absolute directory wins, so an existing
        // "/home/u/My" does not cut "/home/u/My Data" short.
        for (auto it = ends.rbegin(); valueEnd == std::string_view::npos && it != ends.rend(); ++it)
            if (const std::string dir = candidate(*it); dir.starts_with('/') && files.isDirectory(dir)) valueEnd = *it;
        // Nothing on disk matched, perhaps because the directory is gone: the value then ends
        // before the next " -", or at the end of the text.
        if (valueEnd == std::string_view::npos) {
            const std::size_t option = text.find(" -", valueBegin);
            valueEnd = option == std::string_view::npos ? text.size() : option;
        }
        identity.userDataDir = candidate(valueEnd);
    }
    // "--type=" inside the data directory's value is part of a path, not a mark.
    for (const std::size_t at : helperStarts)
        if (valueBegin == std::string_view::npos || at < valueBegin || at >= valueEnd) identity.helper = true;
    if (identity.helper) {
        identity.userDataDir.reset();
        return identity;
    }
    identity.ozonePlatform = lastWordValue(text, ozonePrefixes[0], valueBegin, valueEnd);
    if (!identity.ozonePlatform) identity.ozonePlatform = lastWordValue(text, ozonePrefixes[1], valueBegin, valueEnd);
    return identity;
}

}  // namespace

// Recognises a rewritten area by its shape: the first string is the executable, a space and more
// text, and all the others are empty. The executable must be known, since its own path may contain
// spaces. The view returned points into `area`, which must outlive it.
std::optional<std::string_view> CommandLine::joinedArguments(const std::vector<std::string>& area,
                                                             const std::string& executable) {
    if (area.empty() || executable.empty()) return std::nullopt;
    if (!std::all_of(area.begin() + 1, area.end(), [](const std::string& s) { return s.empty(); }))
        return std::nullopt;
    const std::string& text = area.front();
    // The length check comes first, so that the character after the executable can be read.
    if (text.size() <= executable.size() || !text.starts_with(executable) || text[executable.size()] != ' ')
        return std::nullopt;
    return std::string_view(text).substr(executable.size() + 1);
}

ProcessIdentity CommandLine::identify(const std::vector<std::string>& area, const std::string& executable,
                                      const LockCheck& ownsLock, Files& files) {
    if (const auto joined = joinedArguments(area, executable)) return identifyJoined(*joined, ownsLock, files);
    return identifySeparate(area);
}

// Empty arguments are kept: "a\0\0b\0" gives "a", "" and "b". Only one final NUL is dropped, so
// NUL padding after a rewritten area becomes empty strings, which joinedArguments allows for.
std::vector<std::string> CommandLine::split(std::string_view bytes) {
    std::vector<std::string> result;
    if (bytes.empty()) return result;
    // The terminator of the last argument ends the data; it does not begin another one.
    if (bytes.ends_with('\0')) bytes.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) {
            result.emplace_back(bytes.substr(start));
            break;
        }
        result.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace qv
