#include "core/claude/PlanLaunch.h"

#include <algorithm>

#include "core/claude/DesktopIdentity.h"

namespace qv {

namespace {

constexpr const char* defaultProfileName = "default";
constexpr const char* configDirVariable = "CLAUDE_CONFIG_DIR";
constexpr const char* userDataDirArgument = "--user-data-dir=";

// The variable set in place where the environment has it, else added last.
void setVariable(Environment& environment, const std::string& name, const std::string& value) {
    const auto found = std::ranges::find_if(environment, [&](const auto& entry) { return entry.first == name; });
    if (found != environment.end())
        found->second = value;
    else
        environment.emplace_back(name, value);
}

}  // namespace

LaunchPlan planLaunch(const ResolvedProfile& profile, const LaunchSetting& setting, const LaunchRequest& request) {
    LaunchPlan plan;
    plan.executable = setting.executable;
    const bool untouched = profile.name == defaultProfileName;
    if (!untouched) {
        plan.foldersToCreate = {profile.codeDir, profile.appDir};
        plan.arguments.push_back(userDataDirArgument + profile.appDir);
    }
    plan.arguments.insert(plan.arguments.end(), request.arguments.begin(), request.arguments.end());
    plan.arguments.insert(plan.arguments.end(), setting.desktopArguments.begin(), setting.desktopArguments.end());
    // The profile's own application id, so the desktop tells its windows from the other copies'.
    const bool ownIdentity = !untouched && setting.identity.perProfile;
    const std::string id = ownIdentity ? DesktopIdentity::applicationId(profile.name) : "";
    if (ownIdentity && setting.identity.windowClass) plan.arguments.push_back(DesktopIdentity::classArgumentPrefix + id);

    if (untouched && !request.variable) return plan;
    Environment environment = setting.agentEnvironment;
    if (!untouched) setVariable(environment, configDirVariable, profile.codeDir);
    if (ownIdentity) setVariable(environment, DesktopIdentity::desktopVariable, id + ".desktop");
    if (request.variable) {
        // A variable of the start's own goes last, whatever the agent had under its name.
        std::erase_if(environment, [&](const auto& entry) { return entry.first == request.variable->first; });
        environment.push_back(*request.variable);
    }
    plan.environment = std::move(environment);
    return plan;
}

}  // namespace qv
