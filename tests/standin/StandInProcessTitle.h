#pragma once

#include <string>

namespace qv::standin {

// Rewrites this process's argument area the way Chromium does: one string, the arguments
// joined by spaces, the rest of the old area zeroed. A title longer than the old area
// runs on into the environment's strings, whose values are first copied elsewhere.
void setProcessTitle(int argc, char** argv, const std::string& title);

// The title Chromium writes: the program as the kernel reports it, then each argument.
std::string chromiumTitle(int argc, char** argv);

}  // namespace qv::standin
