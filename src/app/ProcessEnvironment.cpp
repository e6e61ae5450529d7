/*
 * Reads the environment through getenv, treating unset and empty alike, and copies each value so
 * that later changes to the environment do not affect it.
 */
#include "app/ProcessEnvironment.h"

#include <cstdlib>

namespace qv {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool hasDisplay() {
    // A chosen Qt platform counts as well, since one such as offscreen needs no display server.
    return environmentValue("DISPLAY") || environmentValue("WAYLAND_DISPLAY") || environmentValue("QT_QPA_PLATFORM");
}

}  // namespace qv
