/*
 * Checks where X11ButtonLayout finds the title bar button layout: in the binary settings property,
 * in the text of a GTK settings file, and in the choice between the two on a live X server. The
 * first two tests feed its static parsers with data built in memory. The last one plays the
 * settings manager itself, using SettingsBytes to build the property it publishes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "linux/x11/X11ButtonLayout.h"
#include "linux/x11/XcbConnection.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

namespace qv::test {
namespace {

// An _XSETTINGS_SETTINGS property as a settings manager writes it, in either byte order.
class SettingsBytes {
public:
    explicit SettingsBytes(bool bigEndian) : big_(bigEndian) {}

    SettingsBytes& integer(const std::string& name, std::uint32_t value) {
        header(0, name);
        card(value, 4);
        ++count_;
        return *this;
    }
    // The length written is that of the bare value, and the padding follows it uncounted. A value
    // of 23 bytes is announced as 23 and takes up 24.
    SettingsBytes& text(const std::string& name, const std::string& value) {
        header(1, name);
        card(static_cast<std::uint32_t>(value.size()), 4);
        body_ += value;
        pad();
        ++count_;
        return *this;
    }
    SettingsBytes& colour(const std::string& name) {
        header(2, name);
        // Eight bytes are already a multiple of four, so no padding is needed. The value is there
        // to be stepped over.
        body_.append(8, '\x7f');
        ++count_;
        return *this;
    }
    std::string bytes() const {
        // The header comes last because it holds the number of settings. It is 12 bytes long, a
        // multiple of four, so padding counted from the start of the body alone stays right once
        // the header is put in front.
        SettingsBytes head(big_);
        head.body_ += char(big_ ? 1 : 0);
        head.body_.append(3, '\0');
        head.card(7, 4);  // serial
        head.card(count_, 4);
        return head.body_ + body_;
    }

private:
    // Each setting starts with its type, an unused byte and the name's length in two bytes. The
    // name "Gtk/Colour" has 10 letters, so 4 + 10 = 14 bytes are padded to 16 before the serial.
    void header(int type, const std::string& name) {
        body_ += char(type);
        body_ += '\0';
        card(static_cast<std::uint32_t>(name.size()), 2);
        body_ += name;
        pad();
        card(1, 4);  // last-change serial
    }
    void card(std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // For the value 400 (0x190) in four bytes, the shifts 0, 8, 16, 24 give 90 01 00 00 in
            // little-endian order, and 24, 16, 8, 0 give 00 00 01 90 in big-endian order.
            const int shift = 8 * (big_ ? bytes - 1 - i : i);
            body_ += char((value >> shift) & 0xff);
        }
    }
    void pad() {
        while (body_.size() % 4) body_ += '\0';
    }

    bool big_;
    std::string body_;
    std::uint32_t count_ = 0;
};

TEST(X11ButtonLayoutTest, FindsTheNamedStringAmongSettingsOfEveryKindInBothByteOrders) {
    for (const bool big : {false, true}) {
        const std::string bytes = SettingsBytes(big)
                                      .integer("Net/DoubleClickTime", 400)
                                      .colour("Gtk/Colour")
                                      .text("Net/ThemeName", "Adwaita")
                                      .text("Gtk/DecorationLayout", "close,minimize:maximize")
                                      .bytes();
        // The layout is the last setting, so a parser reaches it only by skipping an integer, a
        // colour and another string by their right lengths.
        EXPECT_EQ(X11ButtonLayout::xsettingsString(bytes, "Gtk/DecorationLayout"), "close,minimize:maximize") << big;
        EXPECT_EQ(X11ButtonLayout::xsettingsString(bytes, "Net/ThemeName"), "Adwaita") << big;
        EXPECT_EQ(X11ButtonLayout::xsettingsString(bytes, "Gtk/Missing"), std::nullopt) << big;
        // Cut anywhere inside the layout's value (23 bytes and one of padding), the property
        // is malformed and yields nothing.
        for (std::size_t cut = bytes.size() - 24; cut < bytes.size() - 1; ++cut)
            EXPECT_EQ(X11ButtonLayout::xsettingsString(bytes.substr(0, cut), "Gtk/DecorationLayout"), std::nullopt)
                << big << " " << cut;
    }
    // An empty property lacks even the header and must be refused before anything is read from it.
    EXPECT_EQ(X11ButtonLayout::xsettingsString("", "Gtk/DecorationLayout"), std::nullopt);
}

TEST(X11ButtonLayoutTest, ReadsGtksSettingsFileOnlyInItsSettingsGroup) {
    struct Case {
        const char* text;
        std::optional<std::string> value;
    };
    // Besides the group, the cases fix these rules: carriage returns and blanks around key and
    // value are dropped, a commented line does not count, and of two entries the later one wins.
    const Case cases[] = {
        {"[Settings]\ngtk-decoration-layout=close:\n", "close:"},
        {"[Settings]\r\ngtk-theme-name = Breeze\r\n gtk-decoration-layout = icon:minimize,close \r\n",
         "icon:minimize,close"},
        {"[Other]\ngtk-decoration-layout=close:\n", std::nullopt},
        {"# gtk-decoration-layout=close:\n[Settings]\n", std::nullopt},
        {"[Settings]\ngtk-decoration-layout=close:\ngtk-decoration-layout=:close\n", ":close"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(X11ButtonLayout::settingsIniValue(c.text), c.value) << c.text;
}

TEST(X11ButtonLayoutTest, TakesTheSettingsManagersLayoutElseTheSettingsFile) {
    // The application object has to exist before the connection is made.
    coreApplication();
    XcbConnection connection;
    ASSERT_TRUE(connection.isConnected()) << "no X server (run under the virtual desktop)";
    TempDir config;
    std::filesystem::create_directories(config.path() / "gtk-3.0");
    std::ofstream(config.path() / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-decoration-layout=close:\n";
    TempDir empty;

    // This test's own desktop has no settings manager yet.
    EXPECT_EQ(X11ButtonLayout(connection, config.path().string()).buttonLayout(), "close:");
    // With neither a settings manager nor a file there is no layout at all, rather than an empty
    // one.
    EXPECT_EQ(X11ButtonLayout(connection, empty.path().string()).buttonLayout(), std::nullopt);

    // A settings manager takes the screen's selection and publishes its settings on its window.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // Asks the server to create the atom if it does not exist yet. The reply is allocated by xcb
    // and must be freed; freeing a null one is harmless.
    auto atom = [c](const std::string& name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return result;
    };
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t manager = xcb_generate_id(c);
    // The window is never mapped; it only carries the property and owns the selection.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, manager, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string bytes = SettingsBytes(false).text("Gtk/DecorationLayout", ":minimize,close").bytes();
    const xcb_atom_t settings = atom("_XSETTINGS_SETTINGS");
    // Format 8 makes the server pass the bytes on untouched, so the byte order is told only by the
    // first byte of the data.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, manager, settings, settings, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
    // The selection's name ends in the screen number, such as _XSETTINGS_S0 for screen 0. It is
    // taken after the property is set, so whoever finds the owner also finds its settings.
    xcb_set_selection_owner(c, manager, atom("_XSETTINGS_S" + std::to_string(connection.screenNumber())),
                            XCB_CURRENT_TIME);
    // The server handles a connection's requests in order, so this reply proves the earlier ones
    // took effect. Without it the other connection could look before the selection is owned.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // all of it done

    // The same directory gave "close:" above, so the new answer shows that the settings manager
    // takes precedence over the file.
    EXPECT_EQ(X11ButtonLayout(connection, config.path().string()).buttonLayout(), ":minimize,close");
    xcb_disconnect(c);
}

}  // namespace
}  // namespace qv::test
