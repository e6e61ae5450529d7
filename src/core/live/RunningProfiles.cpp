/*
 * Gives one entry per profile, in the order of `profiles`, whether it runs or not.
 */
#include "core/live/RunningProfiles.h"

#include <optional>
#include <string>

#include "core/claude/ProcessInspector.h"

namespace qv {

std::vector<ProfileInfo> matchRunningProfiles(const std::vector<ResolvedProfile>& profiles,
                                              const std::vector<RunningClaude>& running) {
    std::vector<ProfileInfo> infos;
    infos.reserve(profiles.size());
    for (const auto& profile : profiles) {
        // No value stands for a copy started without a data directory, so the appDir of "default"
        // plays no part here.
        const std::optional<std::string> key =
            profile.name == "default" ? std::nullopt : std::optional<std::string>(profile.appDir);
        ProfileInfo info{profile, false, std::nullopt};
        for (const auto& process : running) {
            // A match does not use the process up: two profiles with the same directory both get
            // its pid, and LinkRouter::route drops such repeats.
            if (ProcessInspector::sameUserDataDir(process.userDataDir, key)) {
                info.running = true;
                info.pid = process.pid;
                break;  // the first in kernel order wins
            }
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

}  // namespace qv
