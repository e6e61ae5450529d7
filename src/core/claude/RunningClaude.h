#pragma once

#include <optional>
#include <string>

#include "platform/Pid.h"

namespace qv {

// A running Claude Desktop main process.
struct RunningClaude {
    Pid pid = 0;
    // The text after "--user-data-dir=" in the first argument that begins so.
    std::optional<std::string> userDataDir;
    friend bool operator==(const RunningClaude&, const RunningClaude&) = default;
};

}  // namespace qv
