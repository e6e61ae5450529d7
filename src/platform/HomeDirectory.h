#pragma once

#include <optional>
#include <string>

namespace qv {

class HomeDirectory {
public:
    virtual ~HomeDirectory() = default;

    // The current user's home directory, without a trailing slash.
    virtual std::string currentUserHome() const = 0;
    // Where the user's programs keep their configuration: $XDG_CONFIG_HOME when that
    // is an absolute path, else <home>/.config. Without a trailing slash.
    virtual std::string configHome() const = 0;
    // The home directory of the named user; absent when there is no such user.
    virtual std::optional<std::string> homeOfUser(const std::string& user) const = 0;
};

}  // namespace qv
