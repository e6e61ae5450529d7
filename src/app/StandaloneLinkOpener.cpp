/*
 * Builds, over one set of desktop backends, the dispatcher that decides a link and the control
 * that starts copies. A failed start is printed and also kept in a flag for the caller's exit.
 */
#include "app/StandaloneLinkOpener.h"

#include <cstdio>

#include "core/claude/FailedStartReport.h"

namespace qv {

StandaloneLinkOpener::StandaloneLinkOpener(const SessionFacts& session)
    : profileStore_(desktop_.home, desktop_.files),
      desktopRules_(DesktopAbilities(session), desktop_.defaults, desktop_.processes, desktop_.files),
      claude_(desktop_.claudePorts, {&desktopRules_.session()}),
      dispatcher_(LinkDispatcherPorts{profileStore_, claude_, desktop_.chooser, desktop_.appearance, desktop_.clock},
                  nullptr, [this](const FailedStart& failed) {
                      // Declared before the dispatcher, the flag is initialised before this
                      // handler can exist.
                      startFailed_ = true;
                      std::fprintf(stderr, "%s\n", FailedStartReport::commandText(failed).c_str());
                  }) {}

}  // namespace qv
