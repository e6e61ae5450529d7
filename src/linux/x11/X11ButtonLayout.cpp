/*
 * Finds the desktop's button layout string once, while the object is built, and keeps it for later
 * calls. The constructor first fetches the XSETTINGS property from the window that owns the
 * screen's settings selection and hands the raw bytes to a parser. Only when that yields no string
 * does it open GTK 3's settings.ini and scan its text. Both parsers are static and work on the
 * bytes passed in, so they need no X connection, and a source without the setting gives an absent
 * value.
 */
#include "linux/x11/X11ButtonLayout.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>

#include "core/common/KeyFileLine.h"
#include "linux/x11/X11Log.h"
#include "linux/x11/XcbReply.h"

namespace qv {

namespace {

constexpr const char* xsettingsName = "Gtk/DecorationLayout";
constexpr const char* iniKey = "gtk-decoration-layout";

// The 0 lets the server create an atom that does not exist yet, so XCB_NONE comes back only when
// the request itself fails.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The settings the screen's XSETTINGS manager publishes, as raw bytes; empty when none runs.
std::string readXsettings(XcbConnection& x) {
    if (!x.isConnected()) return {};
    xcb_connection_t* c = x.connection();
    // The selection is named per screen: screen 0 gives "_XSETTINGS_S0".
    const std::string selection = "_XSETTINGS_S" + std::to_string(x.screenNumber());
    const xcb_atom_t selectionAtom = internAtom(c, selection.c_str());
    const xcb_atom_t settingsAtom = internAtom(c, "_XSETTINGS_SETTINGS");
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom), nullptr));
    if (!owner || owner->owner == XCB_NONE || settingsAtom == XCB_NONE) {
        // Waiting for a reply can move events from the socket into xcb's own queue, where the
        // socket no longer announces them. Both ways out after a wait therefore schedule a
        // dispatch.
        x.scheduleDispatch();
        return {};
    }
    // The settings are small; 64 KiB is far more than any manager writes.
    XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner->owner, settingsAtom, settingsAtom, 0, 16384), nullptr));
    x.scheduleDispatch();
    // A property that does not exist is answered with format 0, so it ends here as well.
    if (!property || property->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(property.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
}

}  // namespace

X11ButtonLayout::X11ButtonLayout(XcbConnection& connection, const std::string& configHome) {
    layout_ = xsettingsString(readXsettings(connection), xsettingsName);
    // Presence decides, not content: an empty string published through XSETTINGS still keeps the
    // ini file from being read.
    if (layout_) return;
    QFile ini(QString::fromStdString(configHome + "/gtk-3.0/settings.ini"));
    if (!ini.exists()) return;
    if (!ini.open(QIODevice::ReadOnly)) {
        qCWarning(x11Log) << "cannot read the title-bar button layout from" << ini.fileName() << ini.errorString();
        return;
    }
    const QByteArray text = ini.read(64 * 1024);
    layout_ = settingsIniValue(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

std::optional<std::string> X11ButtonLayout::xsettingsString(std::string_view property, std::string_view name) {
    // Byte order, 3 unused, serial, count; then each setting: type, unused, name length, name
    // padded to 4, last-change serial, and the value (a string: length, bytes padded to 4).
    if (property.size() < 12) return std::nullopt;
    const bool bigEndian = property[0] == 1;
    std::size_t at = 0;
    // Reads an unsigned number at `at` and steps past it, or returns nothing and stays put when
    // too few bytes are left. The bytes 02 01 00 00 in little-endian order are taken from the last
    // to the first and give 0x102, or 258.
    auto card = [&](std::size_t bytes) -> std::optional<std::uint32_t> {
        if (at + bytes > property.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto byte = static_cast<unsigned char>(property[at + (bigEndian ? i : bytes - 1 - i)]);
            value = (value << 8) | byte;
        }
        at += bytes;
        return value;
    };
    // Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay as they are.
    auto padded = [](std::size_t n) { return (n + 3) / 4 * 4; };
    at = 8;
    const auto count = card(4);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = card(1);
        at += 1;
        const auto nameLength = card(2);
        if (!type || !nameLength || at + padded(*nameLength) > property.size()) return std::nullopt;
        const std::string_view settingName = property.substr(at, *nameLength);
        at += padded(*nameLength) + 4;  // the name, then the last-change serial
        switch (*type) {
        case 0:  // an integer
            at += 4;
            break;
        case 1: {  // a string
            const auto length = card(4);
            if (!length || at + *length > property.size()) return std::nullopt;
            if (settingName == name) return std::string(property.substr(at, *length));
            at += padded(*length);
            break;
        }
        case 2:  // a colour: four 16-bit channels
            at += 8;
            break;
        // The size of an unknown type's value is unknown too, so the settings after it cannot be
        // located.
        default:
            return std::nullopt;
        }
        if (at > property.size()) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> X11ButtonLayout::settingsIniValue(std::string_view text) {
    std::optional<std::string> value;
    forEachKeyFileEntry(text, [&value](const std::string& group, const KeyFileLine& entry) {
        if (group == "Settings" && entry.key == iniKey) value = entry.value;  // the last one counts, as in GTK
        return true;
    });
    return value;
}

}  // namespace qv
