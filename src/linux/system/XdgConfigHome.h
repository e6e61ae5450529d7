#pragma once

#include <filesystem>

namespace qv {

class HomeDirectory;

// The user's configuration folder: $XDG_CONFIG_HOME when that is an absolute path (a relative or
// empty value is invalid and ignored), else <home>/.config.
std::filesystem::path xdgConfigHome(const HomeDirectory& home);

}  // namespace qv
