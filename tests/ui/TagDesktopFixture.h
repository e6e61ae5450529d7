#pragma once
// The fixture of the window-tag tests on a real X desktop (the virtual desktop, under
// whichever window manager it runs): the real window list, monitors, accessibility and
// tag windows, with application windows of a separate X client standing in for Claude
// Desktop's and for other applications'.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QProcess>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "core/tags/TagView.h"
#include "core/tags/WindowOverlay.h"
#include "tests/support/X11TagBackends.h"
#include "tests/support/X11TestClient.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/tags/QtTagPanel.h"

namespace qv::test {

// Process ids that no real process of this test has: the stand-in window and
// another application's window carry them in _NET_WM_PID.
inline constexpr Pid claudePid = 7000001;
inline constexpr Pid otherPid = 7000002;

using Box = TestClient::Box;

inline std::string describe(const std::optional<Box>& box) {
    if (!box) return "none";
    std::ostringstream out;
    out << "(" << box->x << ", " << box->y << ", " << box->width << " x " << box->height << ")";
    return out.str();
}

inline bool operator==(const Box& a, const Box& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Runs xdotool while this process's event loop goes on, as the agent's would while a person
// uses the mouse: a window manager that raises a clicked window has the tag put back above it
// at once, not after the input is over.
inline void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted()) << "xdotool did not start";
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
}

class TagDesktopTest : public ::testing::Test, protected X11TagBackends {
protected:
    TestClient client;

    void TearDown() override {
        for (const xcb_window_t window : windows) client.destroy(window);
        client.drain();
    }

    // A mapped, managed window of the given process, its requested position honoured.
    xcb_window_t openWindow(Pid pid, int x, int y, int width, int height) {
        const xcb_window_t window = client.createWindow({static_cast<std::uint32_t>(pid), x, y, width, height});
        windows.push_back(window);
        const bool ready = waitFor(
            [&] {
                client.drain();
                return client.isManaged(window) && client.isViewable(window) &&
                       accessibility.windows(pid).value_or(std::vector<WindowRef>{}).size() > 0;
            },
            5000);
        EXPECT_TRUE(ready) << "window of pid " << pid << " not managed and viewable";
        return window;
    }

    // A stand-in window at (200, 150), 640 x 400, with its tag attached and shown.
    struct Tagged {
        xcb_window_t window;
        std::shared_ptr<WindowOverlay> overlay;
    };
    Tagged taggedWindow() {
        Tagged tagged{openWindow(claudePid, 200, 150, 640, 400), attach("work")};
        if (tagged.overlay) expectShown(*tagged.overlay, true, "after attach");
        return tagged;
    }

    std::shared_ptr<WindowOverlay> attach(const std::string& name, Pid pid = claudePid) {
        std::shared_ptr<WindowOverlay> overlay;
        bool done = false;
        WindowOverlay::attach(ports, name, {0.2, 0.4, 0.8, 1}, pid, WindowOverlay::defaultAttempts,
                              [&](std::shared_ptr<WindowOverlay> o) {
                                  overlay = std::move(o);
                                  done = true;
                              });
        EXPECT_TRUE(waitFor([&] { return done; }, 5000)) << "attach did not complete";
        EXPECT_TRUE(overlay) << "attach found no window for " << name;
        return overlay;
    }

    static xcb_window_t tagWindow(WindowOverlay& overlay) {
        return static_cast<xcb_window_t>(dynamic_cast<QtTagPanel&>(overlay.panel()).windowId());
    }

    // Waits until the tag's window is on screen (or off it) as the server sees it.
    void expectShown(WindowOverlay& overlay, bool shown, const char* when) {
        const xcb_window_t tag = tagWindow(overlay);
        const bool ok = waitFor([&] {
            client.drain();
            return client.isViewable(tag) == shown && overlay.panel().isVisible() == shown;
        });
        EXPECT_TRUE(ok) << when << ": waited for the tag to be " << (shown ? "shown" : "hidden")
                        << "; viewable on the server: " << client.isViewable(tag)
                        << ", panel visible: " << overlay.panel().isVisible() << ", WM_STATE: "
                        << client.wmState(tag).value_or(0) << ", managed: " << client.isManaged(tag);
    }

    // Waits until the tag lies above its window's frame in the server's stacking order, where
    // a click on it reaches it.
    bool waitUntilAboveItsWindow(WindowOverlay& overlay, xcb_window_t window) {
        const xcb_window_t tag = tagWindow(overlay);
        return waitFor([&] {
            xcb_connection_t* c = x11.connection();
            xcb_window_t top = window;
            for (int depth = 0; depth < 16; ++depth) {
                xcb_query_tree_reply_t* up = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
                if (!up) return false;
                const bool atRoot = up->parent == up->root;
                const xcb_window_t parent = up->parent;
                std::free(up);
                if (atRoot) break;
                top = parent;
            }
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x11.root()), nullptr);
            if (!tree) return false;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            const int count = xcb_query_tree_children_length(tree);
            int tagAt = -1, windowAt = -1;
            for (int i = 0; i < count; ++i) {
                if (children[i] == tag) tagAt = i;
                if (children[i] == top) windowAt = i;
            }
            std::free(tree);
            return tagAt > windowAt && windowAt >= 0;
        });
    }

    // Waits until the tag's window has the given root geometry.
    void expectTagAt(WindowOverlay& overlay, const Box& expected, const char* when) {
        const xcb_window_t tag = tagWindow(overlay);
        std::optional<Box> seen;
        const bool ok = waitFor([&] {
            client.drain();
            seen = client.topLevelGeometry(tag);
            return seen && *seen == expected;
        });
        EXPECT_TRUE(ok) << when << ": waited for the tag at " << describe(expected) << ", saw " << describe(seen);
    }

    // The window's own area, inside the frame the window manager drew around it (title bar
    // and borders), once the frame is there.
    Box areaOf(xcb_window_t window) {
        // A manager that publishes no frame extents (i3): the server says where the window's
        // own area lies.
        if (!x11.isSupported(x11.ewmh()._NET_FRAME_EXTENTS)) return serverArea(window);
        std::optional<Box> box;
        std::vector<std::uint32_t> extents;
        waitFor([&] {
            client.drain();
            box = client.topLevelGeometry(window);
            extents = client.property(window, "_NET_FRAME_EXTENTS");
            return box.has_value() && extents.size() == 4;
        });
        if (!box || extents.size() != 4) return Box{};
        const int left = int(extents[0]), right = int(extents[1]), top = int(extents[2]), bottom = int(extents[3]);
        return Box{box->x + left, box->y + top, box->width - left - right, box->height - top - bottom};
    }

    Box serverArea(xcb_window_t window) {
        waitFor([&] {
            client.drain();
            return client.topLevelGeometry(window).has_value();
        });
        xcb_connection_t* c = x11.connection();
        const auto originCookie = xcb_translate_coordinates(c, window, x11.root(), 0, 0);
        const auto geometryCookie = xcb_get_geometry(c, window);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(c, originCookie, nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
        const Box box = origin && geometry ? Box{origin->dst_x, origin->dst_y, geometry->width, geometry->height} : Box{};
        std::free(origin);
        std::free(geometry);
        return box;
    }

    // Where the tag of the given name sits at the top-right corner with the default
    // insets 8 and 6: the chip is L x 13, L measured in the tag font.
    Box topRightChip(const Box& area, const std::string& name) {
        const int length = static_cast<int>(TagView::chipLength(text, name));
        return Box{area.x + area.width - 8 - length, area.y + 6, length, 13};
    }

    std::vector<xcb_window_t> windows;
};

inline std::string artifactPath(const std::string& name) {
    const char* wm = std::getenv("QV_VIRTUAL_DESKTOP_WM");
    const QString dir = QStringLiteral(QV_ARTIFACT_DIR);
    QDir().mkpath(dir);
    return (dir + "/" + QString::fromStdString(std::string(wm ? wm : "icewm") + "-" + name + ".png")).toStdString();
}

// A screenshot of the whole desktop, for a person to look at.
inline void screenshot(const std::string& name) {
    processEvents();
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"),
                                {"-window", "root", QString::fromStdString(artifactPath(name))}),
              0);
}

}  // namespace qv::test
