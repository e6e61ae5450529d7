/*
 * Records launches instead of starting processes, and answers each with the outcome the test has
 * chosen.
 */
#pragma once

#include <functional>
#include <vector>

#include "platform/TaskLauncher.h"

namespace qv::test {

struct LaunchRecord {
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<Environment> environment;
};

class FakeTaskLauncher : public TaskLauncher {
public:
    Environment currentEnvironment() const override { return environment; }
    bool launch(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& env) override {
        // Recorded whatever the outcome, so refused launches show up too.
        launches.push_back({executable, arguments, env});
        // Runs before the outcome is read, so the callback can still set `succeeds` or `nextPid`
        // for this very launch.
        if (onLaunch) onLaunch(launches.back());
        // With `nextPid` at 7, two successful launches record 7 and 8; a failed one uses up no id.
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
