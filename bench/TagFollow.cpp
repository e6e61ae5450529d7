// A tag following its window's move, end to end on the real X server with 50 windows on screen,
// next to a bare xcb follower (build in Release; run under the virtual desktop):
//
//   scripts/virtual-desktop.sh env QT_QPA_PLATFORM=xcb <build>/bin/bench_tag_follow [rounds]
//
// The tag is the agent's own: a WindowOverlay over the real X11 backends, wired as the agent
// wires them, on this program's Qt event loop. The bare follower is the least a follower can
// do: a thread with a connection of its own that waits for the ConfigureNotify of the window's
// frame and moves a small window of its own to the frame's corner, with no request that needs
// an answer. A third connection, the mover, moves the window as its application would (a
// ConfigureRequest the window manager carries out) and times, from the same move, until each
// follower's window has moved: its own ConfigureNotify with a new position. The move goes
// back and forth; each round's ratio is tag / bare follower, and the figure is their median.
#include <poll.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Moves the window back and forth and times each follower until its window has moved.
class Mover {
public:
    Mover(xcb_window_t window, xcb_window_t tag, xcb_window_t bare)
        : c_(xcb_connect(nullptr, nullptr)), window_(window), tag_(tag), bare_(bare) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, tag_, XCB_CW_EVENT_MASK, &mask);
        xcb_change_window_attributes(c_, bare_, XCB_CW_EVENT_MASK, &mask);
        for (const xcb_window_t w : {tag_, bare_}) {
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
            (w == tag_ ? tagAt_ : bareAt_) = geometry ? std::pair<int, int>{geometry->x, geometry->y}
                                                      : std::pair<int, int>{-1, -1};
        }
    }
    ~Mover() { xcb_disconnect(c_); }
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    // Microseconds until the tag and the bare follower had moved; nothing when either did not.
    std::optional<std::pair<double, double>> round(int x, int y) {
        const std::uint32_t values[] = {std::uint32_t(x), std::uint32_t(y)};
        const auto moved = Clock::now();
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(c_);
        std::optional<Clock::time_point> tagMoved, bareMoved;
        const auto deadline = moved + std::chrono::seconds(3);
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        while ((!tagMoved || !bareMoved) && Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (!event) {
                if (xcb_connection_has_error(c_)) return std::nullopt;
                poll(&fd, 1, 50);
                continue;
            }
            const auto at = Clock::now();
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                const std::pair<int, int> position{configure->x, configure->y};
                // A restacking alone is no move.
                if (configure->window == tag_ && position != tagAt_) {
                    tagAt_ = position;
                    if (!tagMoved) tagMoved = at;
                } else if (configure->window == bare_ && position != bareAt_) {
                    bareAt_ = position;
                    if (!bareMoved) bareMoved = at;
                }
            }
            std::free(event);
        }
        if (!tagMoved || !bareMoved) {
            std::fprintf(stderr, "after the move to %d,%d: the tag %s, the bare follower %s\n", x, y,
                         tagMoved ? "moved" : "did not move", bareMoved ? "moved" : "did not move");
            return std::nullopt;
        }
        const auto micro = [&](Clock::time_point t) { return std::chrono::duration<double, std::micro>(t - moved).count(); };
        return std::pair{micro(*bareMoved), micro(*tagMoved)};
    }

    // Lets whatever follows a move (the tag's read-back of where it landed) settle, and drops
    // the events it made.
    void settle() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (configure->window == tag_) tagAt_ = {configure->x, configure->y};
                if (configure->window == bare_) bareAt_ = {configure->x, configure->y};
            }
            std::free(event);
        }
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_, tag_, bare_;
    std::pair<int, int> tagAt_, bareAt_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 201;

    test::X11TagBackends backends;
    test::TestClient client;
    // Other applications' windows around the screen, none over the tag.
    for (int i = 0; i < otherWindows; ++i)
        client.createWindow({static_cast<std::uint32_t>(claudePid + 1 + i), 20 + (i % 7) * 40, 300 + (i / 7) * 30,
                             200, 150});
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
    const xcb_window_t frame = topLevelOf(backends.x11.connection(), window);
    const std::size_t onScreen = backends.windowList.onScreenWindows().value_or(std::vector<WindowListEntry>{}).size();

    BareFollower bare(frame);
    bench::detail::RoundTimes times;
    bool failed = false;
    // The mover runs beside the event loop, which carries the tag.
    std::thread moving([&] {
        Mover mover(window, tag, bare.window());
        mover.settle();
        for (int round = -1; round < rounds && !failed; ++round) {  // round -1 warms up
            const bool there = (round + 1) % 2 == 0;  // away from where the window starts first
            const auto figures = mover.round(there ? 540 : 500, there ? 90 : 60);
            if (!figures) failed = true;
            if (figures && round >= 0) times.add(figures->first, figures->second);
            mover.settle();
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
