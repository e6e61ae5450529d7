/*
 * Picks the configuration folder from the environment at each call, with .config in the home as
 * the fallback.
 */
#include "linux/system/XdgConfigHome.h"

#include <cstdlib>

#include "platform/HomeDirectory.h"

namespace qv {

std::filesystem::path xdgConfigHome(const HomeDirectory& home) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    return std::filesystem::path(home.currentUserHome()) / ".config";
}

}  // namespace qv
