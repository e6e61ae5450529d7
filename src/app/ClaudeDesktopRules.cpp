#include "app/ClaudeDesktopRules.h"

namespace qv {

ClaudeDesktopRules::ClaudeDesktopRules(const DesktopAbilities& abilities, UserDefaults& defaults,
                                       const ProcessTable& processes)
    // An X11 session has no compositor to ask for a token.
    : session_(abilities, defaults, processes, abilities.kind() == DesktopKind::x11 ? nullptr : &activationTokens_) {}

}  // namespace qv
