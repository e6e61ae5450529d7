#pragma once

#include "core/claude/DesktopSession.h"
#include "linux/wayland/WaylandActivationTokens.h"

namespace qv {

class ProcessTable;
class UserDefaults;

// The desktop's rules for the copies a ClaudeControl starts and focuses, given to it when it is
// built: what goes after a copy's own arguments (the XWayland option), and how a copy whose
// windows are out of reach is brought to the front (a second start, with an activation token
// from the compositor). The agent and a command that runs without it hold one each, so a copy
// starts the same whoever starts it.
class ClaudeDesktopRules {
public:
    ClaudeDesktopRules(const DesktopAbilities& abilities, UserDefaults& defaults, const ProcessTable& processes);
    ClaudeDesktopRules(const ClaudeDesktopRules&) = delete;
    ClaudeDesktopRules& operator=(const ClaudeDesktopRules&) = delete;

    DesktopSession& session() { return session_; }
    const DesktopSession& session() const { return session_; }

private:
    WaylandActivationTokens activationTokens_{"quillvesper"};
    DesktopSession session_;
};

}  // namespace qv
