#pragma once

#include <string>
#include <vector>

#include "platform/ProfileInfo.h"
#include "platform/Menu.h"

namespace qv {

// The status menu's contents, built afresh from live state each time it opens.
namespace StatusMenu {

// The header, profile items, "Close Profile" submenu and the fixed items, in order. With
// `offerAlongside` (a menu that cannot see Shift) an "Open Alongside" submenu of the stopped
// profiles follows "Close Profile", and the hint and the profiles' tooltips name it instead of
// promising a Shift-click.
std::vector<MenuItem> items(const std::vector<ProfileInfo>& infos, const std::string& lastActiveName,
                            bool isDark, bool offerAlongside = false);

// The hint line, for a menu that sees Shift and for one that offers "Open Alongside".
std::string hint(bool offerAlongside);

// "Claude not running", "1 profile running", "<n> profiles running".
std::string header(std::size_t runningCount);

}  // namespace StatusMenu

}  // namespace qv
