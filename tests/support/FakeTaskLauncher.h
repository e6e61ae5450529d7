#pragma once

#include <functional>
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
    Environment currentEnvironment() const override { return environment; }
    bool launch(const LaunchPlan& plan) override {
        launches.push_back(plan);
        if (onLaunch) onLaunch(launches.back());
        if (succeeds && nextPid) started.push_back(nextPid++);
        return succeeds;
    }
    std::vector<Pid> startedProcesses() const override { return started; }

    Environment environment{{"PATH", "/usr/bin"}};
    bool succeeds = true;
    std::vector<LaunchRecord> launches;
    // The ids the started processes get, counting up from this one; 0: none recorded.
    Pid nextPid = 0;
    std::vector<Pid> started;
    std::function<void(const LaunchRecord&)> onLaunch;
};

}  // namespace qv::test
