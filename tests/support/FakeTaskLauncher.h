#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "platform/TaskLauncher.h"

namespace qv {

// A plan as a failed comparison shows it.
inline void PrintTo(const LaunchPlan& plan, std::ostream* os) {
    *os << plan.executable;
    for (const auto& argument : plan.arguments) *os << " [" << argument << "]";
    if (plan.environment) {
        *os << " env:";
        for (const auto& [name, value] : *plan.environment) *os << " " << name << "=" << value;
    } else {
        *os << " env: the agent's own";
    }
    *os << " folders:";
    for (const auto& folder : plan.foldersToCreate) *os << " [" << folder << "]";
}

}  // namespace qv

namespace qv::test {

// What the launcher was asked to carry out; it makes no folders and starts nothing.
using LaunchRecord = LaunchPlan;

class FakeTaskLauncher : public TaskLauncher {
public:
    using TaskLauncher::launch;

    Environment currentEnvironment() const override { return environment; }
    LaunchResult launch(const LaunchPlan& plan, Ended ended) override {
        launches.push_back(plan);
        if (onLaunch) onLaunch(launches.back());
        if (!succeeds) return {std::nullopt, failure};
        const Pid pid = nextPid ? nextPid++ : unlistedPid++;
        if (pid < unlistedPids) started.push_back(pid);
        if (ended) endings[pid] = std::move(ended);
        lastStarted = pid;
        return {pid, {}};
    }
    std::vector<std::string> lastErrorLines(Pid pid) override {
        const auto found = errorLines.find(pid);
        return found == errorLines.end() ? std::vector<std::string>{} : found->second;
    }
    std::vector<Pid> startedProcesses() const override { return started; }

    // Tells the launch's caller that its process ended, as the real launcher does once.
    void end(Pid pid, const ProcessEnd& end) {
        const auto found = endings.find(pid);
        if (found == endings.end()) return;
        const Ended ended = std::move(found->second);
        endings.erase(found);
        ended(end);
    }

    Environment environment{{"PATH", "/usr/bin"}};
    bool succeeds = true;
    // Why nothing started, when nothing does.
    std::string failure = "No such file or directory";
    std::vector<LaunchRecord> launches;
    // The ids the started processes get, counting up from this one, and listed as started; 0:
    // ids no process table holds, not listed.
    Pid nextPid = 0;
    std::vector<Pid> started;
    Pid lastStarted = 0;
    std::map<Pid, std::vector<std::string>> errorLines;
    std::function<void(const LaunchRecord&)> onLaunch;

private:
    static constexpr Pid unlistedPids = 4000000;
    Pid unlistedPid = unlistedPids;
    std::map<Pid, Ended> endings;
};

}  // namespace qv::test
