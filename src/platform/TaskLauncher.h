#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Pid.h"

namespace qv {

// Environment variables in their order; names are unique.
using Environment = std::vector<std::pair<std::string, std::string>>;

class TaskLauncher {
public:
    virtual ~TaskLauncher() = default;

    // This agent's own environment.
    virtual Environment currentEnvironment() const = 0;

    // Starts the executable directly (no shell) with exactly these arguments
    // (argument 0 is the executable path itself and not part of the list), the
    // given environment or, when absent, this agent's own, and its standard
    // output and error on the null device. True when the process started.
    virtual bool launch(const std::string& executable, const std::vector<std::string>& arguments,
                        const std::optional<Environment>& environment) = 0;
    // The processes it started that are not yet reaped, so that each id still names the
    // process it started (an exited one waits as a zombie until then).
    virtual std::vector<Pid> startedProcesses() const = 0;
};

}  // namespace qv
