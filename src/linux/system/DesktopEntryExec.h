#pragma once

#include <optional>
#include <string>

namespace qv {

// The value of a desktop entry's Exec key that runs one program with no arguments, quoted by the
// Desktop Entry rules: the path in double quotes with ", `, $ and the backslash escaped by a
// backslash, and then every backslash doubled once more for the key's string escaping.
//
// Absent for a path that an entry cannot name: not UTF-8, holding a control character such as a
// line break, or holding %. The rules write a literal % as %%, but GLib (and with it GNOME's and
// Xfce's sessions), systemd's autostart generator and dex all look the program up without undoing
// the %%, and GLib drops a single % inside quotes, so no form of such a path starts anywhere.
std::optional<std::string> desktopEntryExec(const std::string& program);

}  // namespace qv
