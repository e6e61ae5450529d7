// Starts a tray program on the current X display and reports how long it took until its
// tray icon was shown, and its memory and libraries once it has settled.
//
//   qv_tray_startup <settle-ms> <program> [arguments...]
//
// "Shown" is the moment the program's icon window (the one carrying _XEMBED_INFO) is mapped
// inside another window, that is, docked in the tray. The program is watched through X
// structure events, not polled, so the figure carries no sampling error of ours. Prints one
// line: "startup_ms=<ms> rss_kb=<kB> private_dirty_kb=<kB> libraries=<n>" (the resident and the
// private dirty memory of /proc/<pid>/smaps_rollup, and the shared libraries it maps), then
// ends the program; "library=<path>" lines for each of those libraries go to standard error.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "bench/ui/EndChild.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                               nullptr),
        &std::free);
    return reply && reply->type != XCB_ATOM_NONE;
}

// Mapped, and inside something other than the root: docked.
bool isDocked(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return tree && attributes && tree->parent != root && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

// A figure of /proc/<pid>/smaps_rollup, in kB.
std::optional<long> rollupKilobytes(pid_t pid, const std::string& field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return std::nullopt;
}

// The shared libraries the process maps, each once.
std::set<std::string> mappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const auto path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) libraries.insert(line.substr(path));
    }
    return libraries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <settle-ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t xembedInfo = atom(c, "_XEMBED_INFO");
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);

    const auto started = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[2]);
        return 1;
    }

    // Windows the program created, watched for being reparented and mapped.
    std::set<xcb_window_t> watched;
    std::optional<Clock::time_point> shown;
    const auto deadline = started + std::chrono::seconds(20);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!shown && Clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)) break;
            poll(&fd, 1, 100);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        xcb_window_t candidate = XCB_WINDOW_NONE;
        if (type == XCB_CREATE_NOTIFY) {
            auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == root) {
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, created->window, XCB_CW_EVENT_MASK, &mask);
                watched.insert(created->window);
                candidate = created->window;  // it may have docked before we listened
            }
        } else if (type == XCB_MAP_NOTIFY) {
            candidate = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        } else if (type == XCB_REPARENT_NOTIFY) {
            candidate = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            candidate = reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
        }
        std::free(event);
        if (candidate != XCB_WINDOW_NONE && watched.count(candidate) && hasProperty(c, candidate, xembedInfo) &&
            isDocked(c, candidate, root)) {
            shown = Clock::now();
        }
    }
    if (!shown) {
        std::fprintf(stderr, "no tray icon appeared\n");
        qv::bench::endChild(pid);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const auto rss = rollupKilobytes(pid, "Rss");
    const auto privateDirty = rollupKilobytes(pid, "Private_Dirty");
    const auto libraries = mappedLibraries(pid);
    qv::bench::endChild(pid);
    xcb_disconnect(c);
    for (const auto& library : libraries) std::fprintf(stderr, "library=%s\n", library.c_str());
    const double ms = std::chrono::duration<double, std::milli>(*shown - started).count();
    std::printf("startup_ms=%.1f rss_kb=%ld private_dirty_kb=%ld libraries=%zu\n", ms, rss.value_or(-1),
                privateDirty.value_or(-1), libraries.size());
    return rss && privateDirty ? 0 : 1;
}
