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
        launches.push_back({executable, arguments, env});
        if (onLaunch) onLaunch(launches.back());
        return succeeds;
    }

    Environment environment{{"PATH", "/usr/bin"}};
    bool succeeds = true;
    std::vector<LaunchRecord> launches;
    std::function<void(const LaunchRecord&)> onLaunch;
};

}  // namespace qv::test
