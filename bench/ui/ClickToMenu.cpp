// How long a click on a tray icon takes to show its menu, for a program next to a floor program
// (a bare Qt tray), over a process table filled with sleeping processes.
//
//   qv_click_to_menu [--then-window] <rounds> <extra processes> <floor program> <program> [arguments...]
//
// Forks the sleeping processes, starts both programs on the current X display, waits until both
// icons are docked, then runs the rounds: in each, a click on either icon (XTEST, the order
// alternating) and the time until the X server maps the menu (MapNotify of an override-redirect
// window), then Escape and the menu's UnmapNotify. Prints the medians, the median of the
// per-round ratios with their quartiles and of the per-round margin over the goal (program <=
// 1.5 x floor + 1 ms), then the resident memory of both after all those openings:
//   "after_openings=<n> floor_rss_kb=<kB> program_rss_kb=<kB>".
// With --then-window the program is started a second time (a second start of the agent opens
// its Manage window), that window waited for, closed as a window manager closes it
// (_NET_CLOSE_WINDOW), and the memory of both read again once it is gone:
//   "after_window floor_rss_kb=<kB> program_rss_kb=<kB>".
// Then the floor (started with --window-on-signal) shows and closes a window comparable to the
// program's, and its memory is read again: "floor_after_window floor_rss_kb=<kB>".
// With QV_BENCH_SMAPS_DIR set, both programs' /proc/<pid>/smaps are copied there at each of
// those points (and once the icons are docked), as <floor|program>-<start|openings|window>.smaps
// and floor-own-window.smaps,
// to tell which mappings grew.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/InterleavedRounds.h"
#include "bench/ui/EndChild.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

struct Display {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    xcb_atom_t xembedInfo = XCB_ATOM_NONE;
    xcb_keycode_t escape = 9;
};

// The docked tray icon of a process: a mapped window with _XEMBED_INFO and its pid, inside
// something other than the root.
std::optional<xcb_window_t> dockedIcon(const Display& d, xcb_window_t window, pid_t pid, bool underRoot) {
    auto tree = own(xcb_query_tree_reply(d.c, xcb_query_tree(d.c, window), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t child = children[i];
        if (!underRoot && hasProperty(d.c, child, d.xembedInfo) && cardinal(d.c, child, d.pidAtom) == uint32_t(pid)) {
            auto attributes = own(xcb_get_window_attributes_reply(d.c, xcb_get_window_attributes(d.c, child), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return child;
        }
        if (const auto found = dockedIcon(d, child, pid, false)) return found;
    }
    return std::nullopt;
}

xcb_keycode_t keycodeOf(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping =
        own(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
    if (!mapping) return 9;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < mapping->keysyms_per_keycode; ++j)
            if (syms[k * mapping->keysyms_per_keycode + j] == keysym) return xcb_keycode_t(setup->min_keycode + k);
    return 9;
}

// The next event of one of the given types about a child of the root, or nothing by the deadline.
template <typename Accept>
bool waitFor(const Display& d, Clock::time_point deadline, Accept accept) {
    pollfd fd{xcb_get_file_descriptor(d.c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) {
            const bool done = accept(event);
            std::free(event);
            if (done) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(d.c)) return false;
        poll(&fd, 1, int(left));
    }
}

// Clicks the icon and returns the milliseconds until a menu is mapped; closes it again.
std::optional<double> clickToMenu(const Display& d, xcb_window_t icon) {
    auto geometry = own(xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, icon), nullptr));
    if (!geometry) return std::nullopt;
    auto at = own(xcb_translate_coordinates_reply(
        d.c, xcb_translate_coordinates(d.c, icon, d.root, int16_t(geometry->width / 2), int16_t(geometry->height / 2)),
        nullptr));
    if (!at) return std::nullopt;
    xcb_test_fake_input(d.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, d.root, at->dst_x, at->dst_y, 0);
    std::free(xcb_get_input_focus_reply(d.c, xcb_get_input_focus(d.c), nullptr));  // the pointer is there

    const auto clicked = Clock::now();
    xcb_test_fake_input(d.c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(d.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(d.c);
    xcb_window_t menu = XCB_WINDOW_NONE;
    const bool mapped = waitFor(d, clicked + std::chrono::seconds(5), [&](xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (!map->override_redirect) return false;
        menu = map->window;
        return true;
    });
    const auto shown = Clock::now();
    if (!mapped) return std::nullopt;

    // Escape closes the menu once it holds the keyboard, which it takes only after being
    // mapped: pressed again until the menu goes.
    bool closed = false;
    for (int attempt = 0; !closed && attempt < 50; ++attempt) {
        xcb_test_fake_input(d.c, XCB_KEY_PRESS, d.escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(d.c, XCB_KEY_RELEASE, d.escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(d.c);
        closed = waitFor(d, Clock::now() + std::chrono::milliseconds(100), [&](xcb_generic_event_t* event) {
            return (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                   reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == menu;
        });
    }
    if (!closed) return std::nullopt;
    // Some rest, so that the next press is no double click and the program has settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::chrono::duration<double, std::milli>(shown - clicked).count();
}

std::optional<long> residentKilobytes(pid_t pid) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "r");
    if (!status) return std::nullopt;
    char line[256];
    std::optional<long> rss;
    while (!rss && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "Rss:", 4) == 0) rss = std::strtol(line + 4, nullptr, 10);
    std::fclose(status);
    return rss;
}

// A copy of the process's smaps in QV_BENCH_SMAPS_DIR, when that is set.
void keepSmaps(pid_t pid, const char* program, const char* point) {
    const char* dir = std::getenv("QV_BENCH_SMAPS_DIR");
    if (!dir || !*dir) return;
    std::FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/smaps").c_str(), "r");
    if (!in) return;
    std::FILE* out = std::fopen((std::string(dir) + "/" + program + "-" + point + ".smaps").c_str(), "w");
    if (out) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, out);
        std::fclose(out);
    }
    std::fclose(in);
}

void keepSmaps(pid_t floorPid, pid_t programPid, const char* point) {
    keepSmaps(floorPid, "floor", point);
    keepSmaps(programPid, "program", point);
}

std::vector<xcb_window_t> clientList(const Display& d, xcb_atom_t list) {
    auto reply = own(xcb_get_property_reply(d.c, xcb_get_property(d.c, 0, d.root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!reply) return {};
    const auto* windows = static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
    return std::vector<xcb_window_t>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
}

// A managed window of the process, waited for up to the deadline.
std::optional<xcb_window_t> managedWindowOf(const Display& d, xcb_atom_t list, pid_t pid, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        for (const xcb_window_t window : clientList(d, list))
            if (cardinal(d.c, window, d.pidAtom) == uint32_t(pid)) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Waits for a window of the process, lets it be seen for a moment and closes it as a window
// manager's close button does; true once the window has left the manager's list.
bool closeShownWindow(const Display& d, pid_t pid) {
    const xcb_atom_t list = atom(d.c, "_NET_CLIENT_LIST");
    const xcb_atom_t close = atom(d.c, "_NET_CLOSE_WINDOW");
    const auto window = managedWindowOf(d, list, pid, Clock::now() + std::chrono::seconds(20));
    if (!window) return false;
    // Drawn and shown for a moment, as a person would look at it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *window;
    message.type = close;
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // from a pager or task bar
    xcb_send_event(d.c, 0, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(d.c);
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
        const auto windows = clientList(d, list);
        if (std::find(windows.begin(), windows.end(), *window) == windows.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Starts the program again (a second start of the agent opens its Manage window) and closes the
// window that start makes it show.
bool showAndCloseWindow(const Display& d, pid_t pid, char** program) {
    pid_t second = 0;
    if (posix_spawn(&second, program[0], nullptr, nullptr, program, environ) != 0) return false;
    int status = 0;
    ::waitpid(second, &status, 0);
    return closeShownWindow(d, pid);
}

[[noreturn]] void sleepUntilParentEnds(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    const bool thenWindow = argc > 1 && std::strcmp(argv[1], "--then-window") == 0;
    if (thenWindow) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s [--then-window] <rounds> <extra processes> <floor program> <program> [arguments...]\n",
                     argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const int extra = std::atoi(argv[2]);

    const pid_t self = ::getpid();
    std::vector<pid_t> sleepers;
    for (int i = 0; i < extra; ++i) {
        const pid_t child = ::fork();
        if (child == 0) sleepUntilParentEnds(self);
        if (child < 0) break;
        sleepers.push_back(child);
    }

    Display d;
    d.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d.c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    d.root = xcb_setup_roots_iterator(xcb_get_setup(d.c)).data->root;
    d.pidAtom = atom(d.c, "_NET_WM_PID");
    d.xembedInfo = atom(d.c, "_XEMBED_INFO");
    d.escape = keycodeOf(d.c, 0xff1b);
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d.c, d.root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(d.c);

    char windowOnSignal[] = "--window-on-signal";
    char* floorArgv[] = {argv[3], thenWindow ? windowOnSignal : nullptr, nullptr};
    pid_t floorPid = 0, programPid = 0;
    if (posix_spawn(&floorPid, argv[3], nullptr, nullptr, floorArgv, environ) != 0 ||
        posix_spawn(&programPid, argv[4], nullptr, nullptr, argv + 4, environ) != 0) {
        std::fprintf(stderr, "cannot start the programs\n");
        return 1;
    }

    std::optional<xcb_window_t> floorIcon, programIcon;
    for (const auto deadline = Clock::now() + std::chrono::seconds(30);
         (!floorIcon || !programIcon) && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!floorIcon) floorIcon = dockedIcon(d, d.root, floorPid, true);
        if (!programIcon) programIcon = dockedIcon(d, d.root, programPid, true);
    }
    int status = 0;
    if (floorIcon && programIcon) {
        // Start-up work (the first reconciliation, a picker that is not wanted here) settles first.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) std::free(event);
        keepSmaps(floorPid, programPid, "start");

        std::vector<double> floorMs, programMs, ratios, margins;
        for (int round = -1; round < rounds; ++round) {  // round -1 warms both up
            std::optional<double> f, p;
            if (round % 2 == 0) {
                f = clickToMenu(d, *floorIcon);
                p = clickToMenu(d, *programIcon);
            } else {
                p = clickToMenu(d, *programIcon);
                f = clickToMenu(d, *floorIcon);
            }
            if (!f || !p) {
                std::fprintf(stderr, "a menu did not appear\n");
                status = 1;
                break;
            }
            if (round < 0) continue;
            floorMs.push_back(*f);
            programMs.push_back(*p);
            ratios.push_back(*p / *f);
            margins.push_back(*p - (1.5 * *f + 1.0));
        }
        if (status == 0) {
            using qv::bench::detail::quantile;
            const double margin = quantile(margins, 0.5);
            std::printf("click on the icon to the menu mapped, %zu extra processes: floor %.2f ms, program %.2f ms, "
                        "ratio %.2fx (quartiles %.2f-%.2f; goal program <= 1.5 x floor + 1 ms: %s, %.2f ms %s), "
                        "median of %zu interleaved rounds\n",
                        sleepers.size(), quantile(floorMs, 0.5), quantile(programMs, 0.5), quantile(ratios, 0.5),
                        quantile(ratios, 0.25), quantile(ratios, 0.75), margin <= 0 ? "yes" : "NO",
                        margin <= 0 ? -margin : margin, margin <= 0 ? "to spare" : "over", ratios.size());
            std::printf("after_openings=%zu floor_rss_kb=%ld program_rss_kb=%ld\n", ratios.size() + 1,
                        residentKilobytes(floorPid).value_or(-1), residentKilobytes(programPid).value_or(-1));
            keepSmaps(floorPid, programPid, "openings");
            if (thenWindow) {
                if (showAndCloseWindow(d, programPid, argv + 4)) {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    std::printf("after_window floor_rss_kb=%ld program_rss_kb=%ld\n",
                                residentKilobytes(floorPid).value_or(-1), residentKilobytes(programPid).value_or(-1));
                    keepSmaps(floorPid, programPid, "window");
                    // The floor shows and closes a window comparable to the program's.
                    ::kill(floorPid, SIGUSR1);
                    if (closeShownWindow(d, floorPid)) {
                        std::this_thread::sleep_for(std::chrono::seconds(2));
                        std::printf("floor_after_window floor_rss_kb=%ld\n", residentKilobytes(floorPid).value_or(-1));
                        keepSmaps(floorPid, "floor", "own-window");
                    } else {
                        std::fprintf(stderr, "the floor showed no window to close, or kept it\n");
                        status = 1;
                    }
                } else {
                    std::fprintf(stderr, "the program showed no window to close, or kept it\n");
                    status = 1;
                }
            }
        }
    } else {
        std::fprintf(stderr, "no tray icon appeared (floor %s, program %s)\n", floorIcon ? "docked" : "missing",
                     programIcon ? "docked" : "missing");
        status = 1;
    }
    qv::bench::endChild(programPid);
    qv::bench::endChild(floorPid);
    xcb_disconnect(d.c);
    for (const pid_t pid : sleepers) ::kill(pid, SIGKILL);
    for (const pid_t pid : sleepers) ::waitpid(pid, nullptr, 0);
    return status;
}
