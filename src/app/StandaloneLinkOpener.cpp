#include "app/StandaloneLinkOpener.h"

namespace qv {

StandaloneLinkOpener::StandaloneLinkOpener()
    : defaults_(JsonUserDefaults::defaultPath(home_)),
      workspace_(x11_, launcher_),
      accessibility_(x11_),
      profileStore_(home_, files_),
      claude_(ClaudeControlPorts{defaults_, home_, processes_, launcher_, workspace_, accessibility_, mainQueue_,
                                 openPanel_, alerts_, application_}),
      dispatcher_(LinkDispatcherPorts{profileStore_, claude_, chooser_, appearance_, clock_}, nullptr) {}

}  // namespace qv
