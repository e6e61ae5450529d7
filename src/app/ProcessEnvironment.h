#pragma once

#include <optional>
#include <string>

namespace qv {

// A variable of this process's environment; nothing when it is not set. A variable set to
// nothing names nothing: DISPLAY= is no display.
std::optional<std::string> environmentValue(const char* name);

// Whether the toolkit has a display to start on.
bool hasDisplay();

}  // namespace qv
