#include "app/ClaudeDesktopRules.h"

namespace qv {

ClaudeDesktopRules::ClaudeDesktopRules(const DesktopAbilities& abilities, UserDefaults& defaults,
                                       ClaudeControl& claude)
    : claude_(claude),
      // An X11 session has no compositor to ask for a token.
      session_(abilities, defaults, claude.inspector(),
               abilities.kind() == DesktopKind::x11 ? nullptr : &activationTokens_) {
    claude_.setDesktop(&session_);
}

ClaudeDesktopRules::~ClaudeDesktopRules() { claude_.setDesktop(nullptr); }

}  // namespace qv
