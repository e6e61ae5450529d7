#pragma once

#include <vector>

#include "platform/LaunchPlan.h"
#include "platform/Pid.h"

namespace qv {

class TaskLauncher {
public:
    virtual ~TaskLauncher() = default;

    // This agent's own environment.
    virtual Environment currentEnvironment() const = 0;

    // Carries the plan out: creates its folders that are missing (each new one, parents
    // included, only the user's: privateFolderMode; existing ones are left as they are), then
    // starts its executable with its standard output and error on the null device. True when
    // the process started.
    virtual bool launch(const LaunchPlan& plan) = 0;
    // The processes it started that are not yet reaped, so that each id still names the
    // process it started (an exited one waits as a zombie until then).
    virtual std::vector<Pid> startedProcesses() const = 0;
};

}  // namespace qv
