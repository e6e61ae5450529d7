#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Pid.h"

namespace qv {

// The kernel's process table. Every query tolerates processes that vanish or
// cannot be read: they simply yield nothing.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // Every process id, in the kernel's order.
    virtual std::vector<Pid> allPids() const = 0;
    // The path of the process's executable, as the kernel reports it. Cheap.
    virtual std::optional<std::string> executablePath(Pid pid) const = 0;
    // The argument vector, argument 0 first. Costlier: read only when needed.
    virtual std::optional<std::vector<std::string>> arguments(Pid pid) const = 0;
    // The process that started it (its parent now, once the starter has gone).
    virtual std::optional<Pid> parentPid(Pid pid) const = 0;
    // The value of one variable of the environment the process was started with.
    // Costliest: read only for a process already known to be of interest.
    virtual std::optional<std::string> environmentVariable(Pid pid, const std::string& name) const = 0;
    // The form in which this table reports the given executable path (for
    // example with symbolic links resolved); the path itself when it cannot tell.
    virtual std::string reportedFormOf(const std::string& executablePath) const = 0;

    // The id most recently handed to a new process or thread, where the system hands ids out in
    // turn (each new one follows the last, wrapping at the largest): a process whose id lies
    // outside the ids handed out between two such marks is the process it was before. Absent
    // when the table cannot tell; then nothing can be assumed about any process.
    virtual std::optional<Pid> lastCreatedPid() const { return std::nullopt; }
};

}  // namespace qv
