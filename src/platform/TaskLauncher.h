#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/LaunchPlan.h"
#include "platform/Pid.h"

namespace qv {

// What became of a launch: the process started, or why none did.
struct LaunchResult {
    std::optional<Pid> pid;
    // The system's reason when nothing started ("No such file or directory").
    std::string error;
    explicit operator bool() const { return pid.has_value(); }
};

// How a process the launcher started ended.
struct ProcessEnd {
    // One of the two: the status it exited with, or the signal that ended it (with the
    // signal's name, "SIGTRAP").
    std::optional<int> exitStatus;
    std::optional<int> signal;
    std::string signalName;
    // The last lines it, and what it started, wrote to standard error, oldest first.
    std::vector<std::string> lastErrorLines;
    friend bool operator==(const ProcessEnd&, const ProcessEnd&) = default;
};

class TaskLauncher {
public:
    using Ended = std::function<void(const ProcessEnd&)>;

    virtual ~TaskLauncher() = default;

    // This agent's own environment.
    virtual Environment currentEnvironment() const = 0;

    // Carries the plan out: creates its folders that are missing (each new one, parents
    // included, only the user's: privateFolderMode; existing ones are left as they are), then
    // starts its executable with its standard output on the null device and its standard error
    // kept, the last of it, to explain an end. `ended`, when given, is told once, on the main
    // thread, when the started process has ended.
    virtual LaunchResult launch(const LaunchPlan& plan, Ended ended) = 0;
    LaunchResult launch(const LaunchPlan& plan) { return launch(plan, {}); }
    // The last lines a started process that has not ended yet wrote to standard error so far.
    virtual std::vector<std::string> lastErrorLines(Pid pid) = 0;
    // The processes it started that are not yet reaped, so that each id still names the
    // process it started (an exited one waits as a zombie until then).
    virtual std::vector<Pid> startedProcesses() const = 0;
};

}  // namespace qv
