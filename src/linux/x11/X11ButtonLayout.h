#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "linux/x11/XcbConnection.h"
#include "platform/ButtonLayout.h"

namespace qv {

// The desktop's title-bar button layout as GTK applications (Chromium and Electron among them)
// read it: the XSETTINGS value "Gtk/DecorationLayout", which GNOME's, Xfce's and KDE's
// settings daemons publish, else "gtk-decoration-layout" in GTK 3's settings.ini. Read once,
// when made: a tag made later reads it from here, with no request.
class X11ButtonLayout : public ButtonLayout {
public:
    // configHome: $XDG_CONFIG_HOME (or ~/.config), where gtk-3.0/settings.ini lies.
    X11ButtonLayout(XcbConnection& connection, const std::string& configHome);

    std::optional<std::string> buttonLayout() override { return layout_; }

    // The string setting of that name in an _XSETTINGS_SETTINGS property; absent when it is
    // not there or the property is malformed.
    static std::optional<std::string> xsettingsString(std::string_view property, std::string_view name);
    // The value of gtk-decoration-layout in the [Settings] group of a settings.ini text.
    static std::optional<std::string> settingsIniValue(std::string_view text);

private:
    std::optional<std::string> layout_;
};

}  // namespace qv
