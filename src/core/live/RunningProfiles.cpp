#include "core/live/RunningProfiles.h"

#include <optional>
#include <string>
#include <utility>

namespace qv {

namespace {

// The copy that runs the profile, if any: the first in kernel order whose data directory is the
// profile's (none for "default").
std::optional<Pid> copyOf(const ResolvedProfile& profile, const std::vector<RunningClaude>& running) {
    const bool isDefault = profile.name == "default";
    for (const auto& process : running) {
        // As ProcessInspector::sameUserDataDir, without making a value of the profile's directory.
        if (isDefault ? !process.userDataDir : process.userDataDir == profile.appDir) return process.pid;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ProfileInfo> matchRunningProfiles(std::vector<ResolvedProfile> profiles,
                                              const std::vector<RunningClaude>& running) {
    std::vector<ProfileInfo> infos;
    infos.reserve(profiles.size());
    for (ResolvedProfile& profile : profiles) {
        const std::optional<Pid> pid = copyOf(profile, running);
        infos.push_back(ProfileInfo{std::move(profile), pid.has_value(), pid});
    }
    return infos;
}

}  // namespace qv
