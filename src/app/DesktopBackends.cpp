/*
 * Connects the backends to each other: the workspace, screens and accessibility share one X11
 * connection, and claudePorts comes last, from members already built.
 */
#include "app/DesktopBackends.h"

namespace qv {

DesktopBackends::DesktopBackends()
    : defaults(JsonUserDefaults::defaultPath(home)),
      workspace(x11, launcher),
      screens(x11),
      accessibility(x11, [this] { return screens.primaryRootFrame().origin; }),
      claudePorts{defaults, home, processes, launcher, workspace, accessibility, mainQueue, openPanel, alerts,
                  application, files} {}

}  // namespace qv
