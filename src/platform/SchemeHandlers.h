#pragma once

#include <optional>
#include <string>

namespace qv {

// The desktop's default applications for URL schemes, named by their desktop entries
// ("claude-desktop.desktop"); a scheme's type is "x-scheme-handler/<scheme>".
class SchemeHandlers {
public:
    virtual ~SchemeHandlers() = default;

    // The entry the desktop opens links of this type with; nothing when none is set.
    virtual std::optional<std::string> defaultHandler(const std::string& type) = 0;
    // False when it could not be set.
    virtual bool setDefaultHandler(const std::string& type, const std::string& desktopEntry) = 0;
    // Removes the user's own choice, so the desktop picks as if none had been made.
    virtual bool clearDefaultHandler(const std::string& type) = 0;
    // Makes sure the desktop finds this program's entry of that name: where none is installed
    // (a run from a build tree or an unpacked archive), the user's own copy is written.
    virtual bool ensureOwnEntry(const std::string& desktopEntry) = 0;
};

}  // namespace qv
