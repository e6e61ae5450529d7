// A tag following its window's move, end to end on the real X server with 50 windows on screen,
// next to a bare xcb follower (build in Release; run under the virtual desktop):
//
//   scripts/virtual-desktop.sh env QT_QPA_PLATFORM=xcb <build>/bin/bench_tag_follow [rounds]
//
// The tag is the agent's own: a WindowOverlay over the real X11 backends, wired as the agent
// wires them, on this program's Qt event loop, following one window. The bare follower is the
// least a follower can do: a thread with a connection of its own that waits for the
// ConfigureNotify of another window's frame and moves a small window of its own to the frame's
// corner, with no request that needs an answer. A third connection, the mover, moves one of the
// two windows as its application would (a ConfigureRequest that the window manager carries out)
// and times until that window's follower has moved: its own ConfigureNotify with a new position.
// Each round moves both windows in turn, the order alternating; its ratio is tag / bare
// follower, and the figure is the median of the rounds' ratios with their quartiles.
#include <poll.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/InterleavedRounds.h"
#include "core/tags/WindowOverlay.h"
#include "tests/support/X11TagBackends.h"
#include "tests/support/X11TestClient.h"
#include "ui/tags/QtTagPanel.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

constexpr Pid claudePid = 7100000;
constexpr int otherWindows = 49;

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The window's ancestor just below the root: the frame the window manager drew around it.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window) {
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE) return window;
        window = tree->parent;
    }
}

// The bare follower: its own small unmanaged window kept at the frame's top right corner.
class BareFollower {
public:
    explicit BareFollower(xcb_window_t frame) : c_(xcb_connect(nullptr, nullptr)), frame_(frame) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0x3366ccu, 1u};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 40, 16, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, frame_, XCB_CW_EVENT_MASK, &mask);
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, frame_), nullptr));
        if (geometry) follow(geometry->x, geometry->y, geometry->width);
        xcb_flush(c_);
        thread_ = std::thread([this] { run(); });
    }
    ~BareFollower() {
        stop_ = true;
        // Any event wakes the thread: one sent to its own window with no mask comes back to it.
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = window_;
        wake.type = XCB_ATOM_NOTICE;
        xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
        xcb_flush(c_);
        thread_.join();
        xcb_disconnect(c_);
    }
    BareFollower(const BareFollower&) = delete;
    BareFollower& operator=(const BareFollower&) = delete;

    xcb_window_t window() const { return window_; }

private:
    void follow(int x, int y, int width) {
        const std::uint32_t values[] = {std::uint32_t(x + width - 48), std::uint32_t(y + 8)};
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    void run() {
        while (!stop_) {
            xcb_generic_event_t* event = xcb_wait_for_event(c_);
            if (!event) return;
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (configure->window == frame_) {
                    follow(configure->x, configure->y, configure->width);
                    xcb_flush(c_);
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t frame_;
    xcb_window_t window_ = XCB_NONE;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Moves a window and times its follower until the follower's window has moved.
class Mover {
public:
    explicit Mover(std::vector<xcb_window_t> followers) : c_(xcb_connect(nullptr, nullptr)) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (const xcb_window_t follower : followers) {
            xcb_change_window_attributes(c_, follower, XCB_CW_EVENT_MASK, &mask);
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c_, xcb_get_geometry(c_, follower), nullptr));
            at_[follower] = geometry ? std::pair<int, int>{geometry->x, geometry->y} : std::pair<int, int>{-1, -1};
        }
    }
    ~Mover() { xcb_disconnect(c_); }
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    // Microseconds from the move of `window` until `follower` had moved; nothing within 3 s.
    std::optional<double> round(xcb_window_t window, int x, int y, xcb_window_t follower) {
        const std::uint32_t values[] = {std::uint32_t(x), std::uint32_t(y)};
        const auto moved = Clock::now();
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(c_);
        const auto deadline = moved + std::chrono::seconds(3);
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (!event) {
                if (xcb_connection_has_error(c_)) return std::nullopt;
                poll(&fd, 1, 50);
                continue;
            }
            const auto at = Clock::now();
            const bool followed = note(event) == follower;
            std::free(event);
            if (followed) return std::chrono::duration<double, std::micro>(at - moved).count();
        }
        std::fprintf(stderr, "after the move to %d,%d the follower did not move\n", x, y);
        return std::nullopt;
    }

    // Lets whatever follows a move (the tag's read-back of where it landed) settle, and takes in
    // the events it made.
    void settle() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            note(event);
            std::free(event);
        }
    }

private:
    // The follower whose window the event shows moved (a restacking alone is no move).
    xcb_window_t note(const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return XCB_NONE;
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        const auto known = at_.find(configure->window);
        const std::pair<int, int> position{configure->x, configure->y};
        if (known == at_.end() || known->second == position) return XCB_NONE;
        known->second = position;
        return configure->window;
    }

    xcb_connection_t* c_;
    std::map<xcb_window_t, std::pair<int, int>> at_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 201;

    test::X11TagBackends backends;
    test::TestClient client;
    // Other applications' windows around the screen, none over the tag; one of them is the bare
    // follower's.
    std::vector<xcb_window_t> others;
    for (int i = 0; i < otherWindows; ++i)
        others.push_back(client.createWindow(
            {static_cast<std::uint32_t>(claudePid + 1 + i), 20 + (i % 7) * 40, 300 + (i / 7) * 30, 200, 150}));
    const xcb_window_t window = client.createWindow({static_cast<std::uint32_t>(claudePid), 500, 60, 640, 200});
    const bool listed = QTest::qWaitFor(
        [&] {
            client.drain();
            const auto windows = backends.windowList.onScreenWindows();
            return windows && windows->size() >= otherWindows + 1 &&
                   !backends.accessibility.windows(claudePid).value_or(std::vector<WindowRef>{}).empty();
        },
        10000);
    auto overlay = listed ? WindowOverlay::create(backends.ports, "work", {0.2, 0.4, 0.8, 1}, claudePid) : nullptr;
    if (!overlay || !QTest::qWaitFor([&] { return overlay->panel().isVisible(); }, 5000)) {
        std::fprintf(stderr, "the windows or the tag did not come up\n");
        return 1;
    }
    const auto tag = static_cast<xcb_window_t>(static_cast<QtTagPanel&>(overlay->panel()).windowId());
    const xcb_window_t bareWindow = others.back();
    const std::size_t onScreen = backends.windowList.onScreenWindows().value_or(std::vector<WindowListEntry>{}).size();

    BareFollower bare(topLevelOf(backends.x11.connection(), bareWindow));
    bench::detail::RoundTimes times;
    bool failed = false;
    // The mover runs beside the event loop, which carries the tag.
    std::thread moving([&] {
        Mover mover({tag, bare.window()});
        mover.settle();
        for (int round = -1; round < rounds && !failed; ++round) {  // round -1 warms up
            const bool there = (round + 1) % 2 == 0;  // away from where the windows start first
            std::optional<double> tagTime, bareTime;
            const auto moveTag = [&] {
                tagTime = mover.round(window, there ? 540 : 500, there ? 90 : 60, tag);
                mover.settle();
            };
            const auto moveBare = [&] {
                bareTime = mover.round(bareWindow, there ? 300 : 260, there ? 480 : 510, bare.window());
                mover.settle();
            };
            if (round % 2 == 0) {
                moveTag();
                moveBare();
            } else {
                moveBare();
                moveTag();
            }
            if (!tagTime || !bareTime) failed = true;
            if (!failed && round >= 0) times.add(*bareTime, *tagTime);
        }
        QMetaObject::invokeMethod(&application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    moving.join();
    if (failed) {
        std::fprintf(stderr, "a follower did not move within 3 s\n");
        return 1;
    }
    const bench::RoundFigures figures = times.figures();
    std::printf("tag following its window's move, %zu windows, end to end: floor (bare xcb follower) %.1f us, tag "
                "%.1f us, ratio %.2fx (quartiles %.2f-%.2f; goal <= 1.20x: %s), median of %zu rounds\n",
                onScreen, figures.floorMicroseconds, figures.subjectMicroseconds, figures.ratio,
                figures.lowerQuartile, figures.upperQuartile, figures.ratio <= 1.20 ? "yes" : "NO", figures.rounds);
    return 0;
}
