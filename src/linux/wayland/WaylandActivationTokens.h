#pragma once

#include <optional>
#include <string>

#include "platform/ActivationTokens.h"

namespace qv {

// Activation tokens from the Wayland compositor of $WAYLAND_DISPLAY, through a short
// connection of its own per request (the agent's windows are XWayland's, so it has no Wayland
// surface or input serial to name: a compositor may then give a token that only asks for
// attention). No compositor, or none that offers xdg-activation-v1: no token.
class WaylandActivationTokens : public ActivationTokens {
public:
    // `appId` names the requester to the compositor.
    explicit WaylandActivationTokens(std::string appId) : appId_(std::move(appId)) {}
    std::optional<std::string> requestToken() override;

private:
    std::string appId_;
};

}  // namespace qv
