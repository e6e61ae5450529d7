#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/TaskLauncher.h"

namespace qv {

// A copy of Claude Desktop that did not come up, as it is told to the user.
struct FailedStart {
    enum class Kind {
        notStarted,   // the program could not be run at all
        endedAtOnce,  // it ended soon after its start, and no copy runs for the profile
        neverClaude,  // it ran, but no Claude Desktop main process came for the profile
    };
    Kind kind = Kind::notStarted;
    std::string profile;
    // What was started.
    std::string program;
    // notStarted: the system's reason.
    std::string error;
    // How it ended, where it did.
    std::optional<ProcessEnd> end;
    // The last lines it wrote to standard error, oldest first.
    std::vector<std::string> lastErrorLines;
    friend bool operator==(const FailedStart&, const FailedStart&) = default;
};

// Told once, on the main thread, about a start that failed.
using FailedStartHandler = std::function<void(const FailedStart&)>;

}  // namespace qv
