#pragma once

#include "platform/HomeDirectory.h"

namespace qv {

// The home directory from $HOME, else from the password database; the configuration
// directory from $XDG_CONFIG_HOME (a relative or empty value is invalid and ignored).
class SystemHomeDirectory : public HomeDirectory {
public:
    std::string currentUserHome() const override;
    std::string configHome() const override;
    std::optional<std::string> homeOfUser(const std::string& user) const override;
};

}  // namespace qv
