#pragma once

#include <vector>

#include "core/claude/RunningClaude.h"
#include "platform/ProfileInfo.h"
#include "platform/ResolvedProfile.h"

namespace qv {

// Each profile with the copy that runs it, if any: the first process in kernel order
// whose data directory is the profile's ("default" owns the copies started without one).
// The profiles are taken into the answer (moved in, they are not copied).
std::vector<ProfileInfo> matchRunningProfiles(std::vector<ResolvedProfile> profiles,
                                              const std::vector<RunningClaude>& running);

}  // namespace qv
