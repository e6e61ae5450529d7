#pragma once

#include <stdexcept>

namespace qv {

// The state of the agent's login item as the platform keeps it.
enum class LoginItemStatus {
    notRegistered,
    enabled,
    // Registered but held off until the user allows it (or, on Linux, turned off by another tool).
    requiresApproval,
    notFound,
};

// A failure to change the login item; what() is the description shown to the user.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's record of whether the agent starts at login. Every call reads or changes the
// record itself; nothing is cached.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    virtual LoginItemStatus status() const = 0;
    // Both throw LoginItemError when the change cannot be made.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

}  // namespace qv
