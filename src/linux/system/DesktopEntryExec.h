#pragma once

#include <optional>
#include <string>

namespace qv {

// The program of a desktop entry's Exec key, quoted by the Desktop Entry rules: the path in
// double quotes with ", `, $ and the backslash escaped by a backslash, and then every backslash
// doubled once more for the key's string escaping. Every entry this program writes (the login
// item, the links entry) names itself through this one function; arguments after it are the
// caller's.
//
// Absent for a path that an entry cannot name: empty, not UTF-8, holding a control character
// (a line break would end the key and begin another, an Exec of the path's choosing), or holding
// %. The rules write a literal % as %%, but GLib (and with it GNOME's and Xfce's sessions),
// systemd's autostart generator and dex all look the program up without undoing the %% (GLib
// then refuses to load the entry at all), and GLib drops a single % inside quotes, so no form of
// such a path starts anywhere.
std::optional<std::string> desktopEntryExec(const std::string& program);

// A text as the value of a string or localestring key: the backslash and the line breaks and
// tabs escaped, so that no text can end the key and begin another.
std::string desktopEntryString(const std::string& text);

// The line that marks a desktop entry as this program's, so that a later update may replace or
// remove it; an entry without it is another program's or the user's, and is left alone.
inline constexpr const char* generatedEntryMark = "X-Quillvesper-Generated=true";

}  // namespace qv
