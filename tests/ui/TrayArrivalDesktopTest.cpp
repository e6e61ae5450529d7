// A tray that comes after the agent, on a real X server whose task bar has no tray: the
// status item tells once that there is none, makes no icon, and makes it as soon as a tray
// manager announces itself (the MANAGER message of the _NET_SYSTEM_TRAY_S<n> selection),
// not at its next look much later; and draws it in the colour the tray asks for.
#include <gtest/gtest.h>

#include <QApplication>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/tray/QtStatusItem.h"

namespace qv::test {
namespace {

// A tray manager of its own connection: owns the selection and says so to the root window,
// as a panel's tray does when it starts.
class FakeTrayManager {
public:
    FakeTrayManager() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~FakeTrayManager() { xcb_disconnect(connection_); }

    bool start() {
        if (xcb_connection_has_error(connection_)) return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&screens);
        const xcb_window_t root = screens.data->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
        // The icons' colour: a green foreground (then error, warning and success colours).
        const uint32_t colors[12] = {0, 65535, 0, 65535, 0, 0, 65535, 65535, 0, 0, 65535, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_SYSTEM_TRAY_COLORS"),
                            XCB_ATOM_CARDINAL, 32, 12, colors);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber_));
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
        xcb_flush(connection_);
        return true;
    }

private:
    xcb_atom_t atom(const std::string& name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

TEST(TrayArrivalDesktopTest, TheIconIsMadeWhenATrayManagerAnnouncesItself) {
    QtAlertPresenter alerts;
    alerts.setNextAnswer({});
    QtStatusItem::Options options;
    options.statusNotifierHost = [] { return false; };
    // Looking again only after minutes: what finds the tray here is its announcement.
    options.firstRetry = std::chrono::minutes(10);
    options.longestRetry = std::chrono::minutes(10);
    QtStatusItem statusItem(alerts, options);

    ASSERT_TRUE(waitFor([&] { return !alerts.answeredAlerts().empty(); }, 5000)) << "never told there is no tray";
    EXPECT_EQ(alerts.answeredAlerts().front().messageText, QtStatusItem::noTrayAlert().messageText);
    EXPECT_EQ(statusItem.trayIcon(), nullptr) << "an icon was made with no tray there";

    FakeTrayManager tray;
    ASSERT_TRUE(tray.start()) << "no X connection for the tray manager";
    ASSERT_TRUE(waitFor([&] { return statusItem.trayIcon() != nullptr; }, 5000))
        << "no icon within 5 s of a tray manager announcing itself";
    EXPECT_EQ(alerts.answeredAlerts().size(), 1u) << "told more than once";

    EXPECT_EQ(statusItem.iconColor(), QColor(0, 255, 0)) << "not the colour the tray asks for";
    const QImage icon = statusItem.trayIcon()->icon().pixmap(QSize(48, 48)).toImage();
    int green = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (icon.pixelColor(x, y).alpha() > 250 && sameColor(icon.pixelColor(x, y), QColor(0, 255, 0), 8)) ++green;
    EXPECT_GT(green, 20) << "the icon is not drawn in the tray's colour";
}

}  // namespace
}  // namespace qv::test
