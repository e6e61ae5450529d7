/*
 * Joins the stored profiles with the running Claude copies into one list, over which the profile
 * actions work. That list starts empty, so list() comes before any action that needs it.
 */
#include "app/StandaloneProfiles.h"

#include <algorithm>
#include <cstdio>

#include "core/claude/FailedStartReport.h"
#include "core/live/RunningProfiles.h"

namespace qv {

StandaloneProfiles::StandaloneProfiles(const SessionFacts& session)
    : profileStore_(desktop_.home, desktop_.files),
      desktopRules_(DesktopAbilities(session), desktop_.defaults, desktop_.processes, desktop_.files),
      // The profiles' copies may be quit: each is tied to a known data directory.
      claude_(desktop_.claudePorts, {&desktopRules_.session()}),
      liveState_(desktop_.workspace, profileStore_, claude_),
      actions_(ProfileActions::Ports{liveState_, claude_, desktop_.mainQueue}, infos_,
               [this](const FailedStart& failed) {
                   startFailed_ = true;
                   std::fprintf(stderr, "%s\n", FailedStartReport::commandText(failed).c_str());
               }) {}

// Builds its own home, files and store instead of the members, which is why it can be static and
// run before any application exists. The name must match exactly, including case.
bool StandaloneProfiles::exists(const std::string& name) {
    SystemHomeDirectory home;
    PosixFiles files;
    ProfileStore store(home, files);
    const auto profiles = store.loadAll();
    return std::any_of(profiles.begin(), profiles.end(),
                       [&name](const ResolvedProfile& profile) { return profile.name == name; });
}

StandaloneProfiles::Listing StandaloneProfiles::list() {
    const std::vector<ResolvedProfile> profiles = profileStore_.loadAll();
    const auto collisions = ProfileStore::findCollisions(profiles);
    // Only the first collision is reported, and the return leaves infos_ as the last successful
    // call filled it.
    if (!collisions.empty()) {
        const DirCollision& first = collisions.front();
        return {{}, "Profiles \"" + first.profileA + "\" and \"" + first.profileB + "\" share the " + first.kind +
                        " directory " + first.dir + "."};
    }
    // Assigned to the member, not a local, because actions_ was constructed over infos_; the
    // caller gets a copy.
    infos_ = matchRunningProfiles(profiles, claude_.runningInstances());
    return {infos_, std::nullopt};
}

}  // namespace qv
