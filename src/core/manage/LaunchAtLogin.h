#pragma once

namespace qv {

class LoginItems;

// Whether the agent starts when the user logs in. The platform's login item is the only truth:
// each call reads its status afresh. Both changes are idempotent and make no platform call when
// there is nothing to change; the platform's errors (LoginItemError) pass through to the caller.
class LaunchAtLogin {
public:
    explicit LaunchAtLogin(LoginItems& items) : items_(items) {}

    // Only an enabled item counts as on.
    bool isEnabled() const;
    // Registers unless already enabled (an item waiting for approval is registered again).
    void enable();
    // Unregisters only an enabled item.
    void disable();

private:
    LoginItems& items_;
};

}  // namespace qv
