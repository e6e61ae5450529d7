/*
 * Speaks the Wayland protocol for one window filled with a single colour. The constructor connects
 * and collects the compositor's globals through bind; show creates the surface and its window
 * role, and drawing waits for the configure event that handleEvents dispatches. The listener
 * tables pass events back to the object through their data pointer. These callbacks run inside
 * libwayland's dispatch, so close only sets a flag, and handleEvents tears the window down
 * afterwards.
 */
#include "StandInWaylandWindow.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace qv::standin {

namespace {

StandInWaylandWindow& self(void* data) { return *static_cast<StandInWaylandWindow*>(data); }

// The removal entry does nothing but has to be there, because libwayland calls through the table.
const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        self(data).bind(registry, name, interface, version);
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

// A compositor may treat a client that leaves its pings unanswered as hung.
const xdg_wm_base_listener wmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener surfaceListener = {
    [](void* data, xdg_surface*, std::uint32_t serial) { self(data).configure(serial); },
};

// Entries stand in the protocol's event order: configure, close, configure_bounds,
// wm_capabilities. The last two belong to later versions of the interface than the 1 that bind
// asks for.
const xdg_toplevel_listener toplevelListener = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        self(data).resize(width, height);
    },
    [](void* data, xdg_toplevel*) { self(data).close(); },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

}  // namespace

StandInWaylandWindow::StandInWaylandWindow() : display_(wl_display_connect(nullptr)) {
    if (!display_) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // Waits until the compositor has announced its globals and bind has run for them, so
    // isConnected gives its answer right after construction.
    wl_display_roundtrip(display_);
}

StandInWaylandWindow::~StandInWaylandWindow() {
    // The window's objects go before the globals, since destroying xdg_wm_base while it still has
    // surfaces is a protocol error. The display goes last because the other objects live on its
    // connection.
    closeAll();
    if (activation_) xdg_activation_v1_destroy(activation_);
    if (wmBase_) xdg_wm_base_destroy(wmBase_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
}

void StandInWaylandWindow::bind(wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version) {
    const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
    if (is(wl_compositor_interface)) {
        compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (is(wl_shm_interface)) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (is(xdg_wm_base_interface)) {
        wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wmBase_, &wmBaseListener, this);
    } else if (is(xdg_activation_v1_interface)) {
        activation_ =
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
    (void)version;
}

// xdg-activation is not required here: without it the window still shows, and activate does
// nothing.
bool StandInWaylandWindow::isConnected() const {
    return display_ && compositor_ && shm_ && wmBase_ && wl_display_get_error(display_) == 0;
}

int StandInWaylandWindow::fd() const { return display_ ? wl_display_get_fd(display_) : -1; }

void StandInWaylandWindow::show(const std::string& title, const std::string& appId) {
    if (toplevel_ || !isConnected()) return;
    surface_ = wl_compositor_create_surface(compositor_);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, title.c_str());
    xdg_toplevel_set_app_id(toplevel_, appId.c_str());
    // The first commit without a buffer asks for the first configure.
    wl_surface_commit(surface_);
    wl_display_flush(display_);
}

void StandInWaylandWindow::resize(int width, int height) {
    // Zero means the client may choose, so the last size stays, at first 640 by 420. The size is
    // just stored; the xdg_surface configure that ends the sequence draws it.
    if (width > 0) width_ = width;
    if (height > 0) height_ = height;
}

void StandInWaylandWindow::configure(std::uint32_t serial) {
    // Has to precede the commit in draw, so that the commit counts as the answer to this
    // configure.
    xdg_surface_ack_configure(xdgSurface_, serial);
    draw();
}

void StandInWaylandWindow::draw() {
    // Four bytes a pixel: 640 by 420 gives a stride of 2560 and a size of 1075200 bytes.
    const int stride = width_ * 4;
    const int size = stride * height_;
    const int memory = memfd_create("standin-window", MFD_CLOEXEC);
    if (memory < 0 || ftruncate(memory, size) != 0) {
        if (memory >= 0) ::close(memory);
        return;
    }
    void* pixels = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (pixels != MAP_FAILED) {
        // Claude's light background, one colour: what the tests look at is where it is.
        auto* p = static_cast<std::uint32_t*>(pixels);
        for (int i = 0; i < width_ * height_; ++i) p[i] = 0xFFF5F2EA;
        // The pixels stay in the memory file, which is what the compositor maps.
        munmap(pixels, static_cast<std::size_t>(size));
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, memory, size);
    if (buffer_) wl_buffer_destroy(buffer_);
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, so the pool itself can go at once.
    wl_shm_pool_destroy(pool);
    ::close(memory);
    wl_surface_attach(surface_, buffer_, 0, 0);
    wl_surface_damage(surface_, 0, 0, width_, height_);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
}

void StandInWaylandWindow::activate(const std::string& token) {
    if (!activation_ || !surface_) return;
    xdg_activation_v1_activate(activation_, token.c_str(), surface_);
    wl_display_flush(display_);
}

void StandInWaylandWindow::closeAll() {
    // xdg-shell asks for this order: the toplevel role first, then the xdg_surface, then the
    // wl_surface under it.
    if (toplevel_) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
    if (surface_) wl_surface_destroy(surface_);
    if (buffer_) wl_buffer_destroy(buffer_);
    // Null pointers let closeAll run again from the destructor and let show open a new window.
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    surface_ = nullptr;
    buffer_ = nullptr;
    if (display_) wl_display_flush(display_);
}

bool StandInWaylandWindow::handleEvents() {
    if (!display_) return false;
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    // The loop above empties the queue until the read is granted; a granted read must be followed
    // by this call or a cancel.
    wl_display_read_events(display_);
    wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    if (!closed_) return false;
    // Cleared so that a window shown later is not reported closed at once.
    closed_ = false;
    closeAll();
    return true;
}

}  // namespace qv::standin
