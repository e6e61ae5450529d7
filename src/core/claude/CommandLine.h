#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Files;

// What a process's arguments say about it as a Claude Desktop process.
struct ProcessIdentity {
    // A helper (renderer, GPU, zygote, utility, ...), marked "--type=". A helper's data
    // directory is not looked for: nothing needs it.
    bool helper = false;
    // The value of its first "--user-data-dir=" argument; absent when it has none.
    std::optional<std::string> userDataDir;
    // The window system it was told to use: the last "--ozone-platform=" value, else the last
    // "--ozone-platform-hint=" value; absent when it was told neither and chooses by itself.
    std::optional<std::string> ozonePlatform;
    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// Reads the arguments of a Chromium-style process in either of its forms:
//
// - separate strings, as the process was started (argument 0 first);
// - one string joined by spaces that begins with the program (`executable`, as the
//   kernel reports it): Chromium rewrites its argument area so, helpers at once and
//   the main process soon after its start. What follows an area shorter than the
//   original may be empty strings; they are ignored.
//
// In the joined form a value may hold spaces, even " --", so where a "--user-data-dir="
// value ends is not written down. Each possible end (every later space, and the end of
// the text) gives a candidate directory; the one whose lock names this very process
// (`ownsLock`) is the value. Without such a candidate, the longest one that is an
// existing directory (as `files` tells) is taken, else the text up to the next " -".
class CommandLine {
public:
    using LockCheck = std::function<bool(const std::string& directory)>;

    static ProcessIdentity identify(const std::vector<std::string>& area, const std::string& executable,
                                    const LockCheck& ownsLock, Files& files);

    // The text after the program when the area is in the joined form.
    static std::optional<std::string_view> joinedArguments(const std::vector<std::string>& area,
                                                           const std::string& executable);
    // NUL-separated strings (as /proc/<pid>/cmdline holds them); the last may lack its
    // NUL. Empty strings between NULs are real (empty) arguments and are kept.
    static std::vector<std::string> split(std::string_view bytes);
};

}  // namespace qv
