#pragma once

#include <cstdint>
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
    // How many ids the system has handed out since it started, to processes and threads alike;
    // absent when the table cannot tell. Between two marks of lastCreatedPid the ids may have
    // gone all the way round, more of them handed out than lie between the two marks: this
    // count tells. Without it the marks are taken as they are.
    virtual std::optional<std::uint64_t> idsHandedOut() const = 0;
    // The largest id the system hands out before it starts again from the smallest.
    virtual Pid largestPid() const = 0;

    // The processes whose ids lie after `after` up to and including `upTo` (going round past
    // largestPid when upTo is below `after`), in kernel order. The other processes are not
    // looked at, so it costs about what those among the ids cost, however many ids there are.
    // An id that names a thread of another process is no process.
    virtual std::vector<Pid> processesAmong(Pid after, Pid upTo) const = 0;
    // The given processes in the order allPids would list them (those that have ended may be
    // left out).
    virtual std::vector<Pid> inKernelOrder(std::vector<Pid> pids) const = 0;

    // The name this host goes by, as its programs write it into their locks (Chromium's
    // SingletonLock names "<host>-<pid>"): a pid in a lock of another host's name is no
    // process of this table. Absent when the table cannot tell; then any name is taken.
    virtual std::optional<std::string> hostName() const = 0;
};

}  // namespace qv
