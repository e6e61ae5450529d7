#pragma once

namespace qv {

// How a quit request ended.
enum class QuitResult { exited, blockedByOwnDialog, forceKilled, alreadyGone };

}  // namespace qv
