// A mouse for the end-to-end tests on Wayland compositors: it moves and clicks as a real one
// does, through what the compositor offers a client for that (wlroots' virtual pointer on sway,
// KWin's fake input), so that a panel sees real pointer events, not calls made on its behalf.
//
//   qv_wayland_pointer        (WAYLAND_DISPLAY names the compositor)
//
// Says "ready <protocol>" once it has a device, then takes commands on standard input, one a
// line, and answers each with "ok" once the compositor has handled it (after a round trip), or
// "error: <why>":
//   move X Y          the pointer to (X, Y) of the compositor's space
//   press BUTTON      BUTTON: left or right
//   release BUTTON
// Ends at the end of its input. The device lives as long as the program: a menu a press opened
// keeps a pointer on its seat.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Compositor {
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    zwlr_virtual_pointer_manager_v1* virtualPointers = nullptr;
    std::uint32_t virtualPointersVersion = 0;
    org_kde_kwin_fake_input* fakeInput = nullptr;
    // The output's current mode: the extent of an absolute motion of wlroots' pointer.
    std::int32_t width = 0;
    std::int32_t height = 0;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto& compositor = *static_cast<Compositor*>(data);
    const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
    if (is(wl_seat_interface) && !compositor.seat) {
        compositor.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (is(wl_output_interface) && !compositor.output) {
        // Version 2 has the events the listener below takes; later ones add more.
        compositor.output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 2)));
    } else if (is(zwlr_virtual_pointer_manager_v1_interface)) {
        compositor.virtualPointersVersion = std::min<std::uint32_t>(version, 2);
        compositor.virtualPointers = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_virtual_pointer_manager_v1_interface, compositor.virtualPointersVersion));
    } else if (is(org_kde_kwin_fake_input_interface)) {
        // Version 3 brings absolute motion.
        if (version >= 3)
            compositor.fakeInput = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
    }
}

const wl_registry_listener registryListener = {onGlobal, [](void*, wl_registry*, std::uint32_t) {}};

const wl_output_listener outputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {},
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        auto& compositor = *static_cast<Compositor*>(data);
        compositor.width = width;
        compositor.height = height;
    },
    [](void*, wl_output*) {},
    [](void*, wl_output*, std::int32_t) {},
    // Events of versions after 2, never sent here.
    nullptr,
    nullptr,
};

std::uint32_t milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// One device, through whichever of the two protocols the compositor offers.
class Pointer {
public:
    explicit Pointer(Compositor& compositor) : compositor_(compositor) {
        if (compositor.virtualPointers) {
            device_ = compositor.virtualPointersVersion >= 2 && compositor.output
                          ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
                                compositor.virtualPointers, compositor.seat, compositor.output)
                          : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(compositor.virtualPointers,
                                                                                   compositor.seat);
        } else {
            // KWin takes input from a client that has said who it is and why.
            org_kde_kwin_fake_input_authenticate(compositor.fakeInput, "quillvesper tests",
                                                 "clicks on the panel in an end-to-end test");
        }
    }

    const char* protocol() const { return device_ ? "zwlr_virtual_pointer_v1" : "org_kde_kwin_fake_input"; }

    void move(std::uint32_t x, std::uint32_t y) {
        if (device_) {
            zwlr_virtual_pointer_v1_motion_absolute(device_, milliseconds(), x, y,
                                                    static_cast<std::uint32_t>(compositor_.width),
                                                    static_cast<std::uint32_t>(compositor_.height));
            zwlr_virtual_pointer_v1_frame(device_);
        } else {
            org_kde_kwin_fake_input_pointer_motion_absolute(compositor_.fakeInput, wl_fixed_from_int(int(x)),
                                                            wl_fixed_from_int(int(y)));
        }
    }

    void button(std::uint32_t code, bool pressed) {
        const std::uint32_t state = pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
        if (device_) {
            zwlr_virtual_pointer_v1_button(device_, milliseconds(), code, state);
            zwlr_virtual_pointer_v1_frame(device_);
        } else {
            org_kde_kwin_fake_input_button(compositor_.fakeInput, code, state);
        }
    }

private:
    Compositor& compositor_;
    zwlr_virtual_pointer_v1* device_ = nullptr;
};

// The command's answer: empty when it was carried out.
std::string perform(Pointer& pointer, const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "move") {
        long x = -1, y = -1;
        if (!(words >> x >> y) || x < 0 || y < 0) return "move takes two coordinates, not negative";
        pointer.move(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        return {};
    }
    if (verb == "press" || verb == "release") {
        std::string name;
        words >> name;
        if (name != "left" && name != "right") return "the button is left or right, not \"" + name + "\"";
        pointer.button(name == "left" ? BTN_LEFT : BTN_RIGHT, verb == "press");
        return {};
    }
    return "unknown command \"" + verb + "\"";
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "qv_wayland_pointer: no Wayland compositor to connect to\n");
        return 1;
    }
    Compositor compositor;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &compositor);
    wl_display_roundtrip(display);
    if (compositor.output) wl_output_add_listener(compositor.output, &outputListener, &compositor);
    wl_display_roundtrip(display);
    if (!compositor.virtualPointers && !compositor.fakeInput) {
        std::fprintf(stderr, "qv_wayland_pointer: the compositor offers neither %s nor %s (version 3)\n",
                     zwlr_virtual_pointer_manager_v1_interface.name, org_kde_kwin_fake_input_interface.name);
        return 1;
    }
    if (compositor.virtualPointers && (compositor.width <= 0 || compositor.height <= 0)) {
        std::fprintf(stderr, "qv_wayland_pointer: the compositor named no output size\n");
        return 1;
    }

    Pointer pointer(compositor);
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "qv_wayland_pointer: the compositor refused the device\n");
        return 1;
    }
    std::cout << "ready " << pointer.protocol() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string refusal = perform(pointer, line);
        if (!refusal.empty()) {
            std::cout << "error: " << refusal << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::cout << "error: the connection to the compositor broke" << std::endl;
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
