#pragma once

#include <cstdint>
#include <string>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_surface;
struct xdg_activation_v1;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;

namespace qv::standin {

// The stand-in's native Wayland side, as Electron shows Claude on a Wayland session: one
// xdg-shell top-level window (app id "Claude", or the desktop name it was started with), drawn from shared memory, and xdg-activation
// to come to the front with a token a later start handed over.
class StandInWaylandWindow {
public:
    // Connects to $WAYLAND_DISPLAY; check isConnected().
    StandInWaylandWindow();
    ~StandInWaylandWindow();
    StandInWaylandWindow(const StandInWaylandWindow&) = delete;
    StandInWaylandWindow& operator=(const StandInWaylandWindow&) = delete;

    bool isConnected() const;
    int fd() const;

    void show(const std::string& title, const std::string& appId);
    bool isShown() const { return toplevel_ != nullptr; }
    // Asks the compositor to activate the window with the token (xdg-activation-v1).
    void activate(const std::string& token);
    void closeAll();

    // Reads and dispatches what the compositor sent. True when the compositor closed the window.
    bool handleEvents();

    // Protocol callbacks.
    void bind(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void configure(std::uint32_t serial);
    void resize(int width, int height);
    void close() { closed_ = true; }

private:
    void draw();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    int width_ = 640;
    int height_ = 420;
    bool closed_ = false;
};

}  // namespace qv::standin
