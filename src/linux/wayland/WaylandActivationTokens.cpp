/*
 * Asks the compositor for one activation token over a connection that lives for a single call. The
 * first round trip finds the activation global, and the later ones wait for the token. Both
 * listeners write their results into a Request on the caller's stack, so events may only be
 * dispatched while that call runs. Builds without the Wayland client get a stub that never has a
 * token.
 */
#include "linux/wayland/WaylandActivationTokens.h"

#if QV_WAYLAND_CLIENT
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"
#endif

namespace qv {

#if QV_WAYLAND_CLIENT

namespace {

// What the listeners fill in; a member left empty means that the compositor has not offered or
// answered it.
struct Request {
    xdg_activation_v1* activation = nullptr;
    std::optional<std::string> token;
};

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        // The registry announces every global, so the one wanted is picked by its interface name.
        if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
            static_cast<Request*>(data)->activation =
                static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

const xdg_activation_token_v1_listener tokenListener = {
    [](void* data, xdg_activation_token_v1*, const char* token) { static_cast<Request*>(data)->token = token; },
};

}  // namespace

std::optional<std::string> WaylandActivationTokens::requestToken() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return std::nullopt;
    Request request;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &request);
    // Once this returns, the globals present at connection have been announced, so a null
    // activation means that the protocol is not offered.
    wl_display_roundtrip(display);
    if (request.activation) {
        xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(request.activation);
        xdg_activation_token_v1_add_listener(token, &tokenListener, &request);
        xdg_activation_token_v1_set_app_id(token, appId_.c_str());
        xdg_activation_token_v1_commit(token);
        // The compositor answers the commit at once; a few round trips allow for one that
        // asks its own clients first. A broken connection ends them early.
        for (int trip = 0; trip < 4 && !request.token && wl_display_roundtrip(display) >= 0; ++trip) {
        }
        // Proxies are destroyed before the disconnect, which frees the connection they belong to.
        xdg_activation_token_v1_destroy(token);
        xdg_activation_v1_destroy(request.activation);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return request.token;
}

#else

std::optional<std::string> WaylandActivationTokens::requestToken() { return std::nullopt; }

#endif

}  // namespace qv
