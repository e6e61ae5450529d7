#include "app/StandaloneLinkOpener.h"

namespace qv {

StandaloneLinkOpener::StandaloneLinkOpener(const SessionFacts& session)
    : profileStore_(desktop_.home, desktop_.files),
      desktopRules_(DesktopAbilities(session), desktop_.defaults, desktop_.processes),
      claude_(desktop_.claudePorts, {&desktopRules_.session()}),
      dispatcher_(LinkDispatcherPorts{profileStore_, claude_, desktop_.chooser, desktop_.appearance, desktop_.clock},
                  nullptr) {}

}  // namespace qv
