#include "app/StandaloneLinkOpener.h"

namespace qv {

StandaloneLinkOpener::StandaloneLinkOpener()
    : profileStore_(desktop_.home, desktop_.files),
      claude_(desktop_.claudePorts),
      dispatcher_(LinkDispatcherPorts{profileStore_, claude_, desktop_.chooser, desktop_.appearance, desktop_.clock},
                  nullptr) {
    claude_.useProfiles(profileStore_);
}

}  // namespace qv
