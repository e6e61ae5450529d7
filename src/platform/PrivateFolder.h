#pragma once

namespace qv {

// The mode of a folder this program creates for what only the user may read: a profile's data
// folders hold its sign-ins, the agent's own folders its profiles and settings.
inline constexpr unsigned privateFolderMode = 0700;

}  // namespace qv
