#pragma once

#include "platform/HomeDirectory.h"

namespace qv {

// The home directory from $HOME, else from the password database.
class SystemHomeDirectory : public HomeDirectory {
public:
    std::string currentUserHome() const override;
    std::optional<std::string> homeOfUser(const std::string& user) const override;
};

}  // namespace qv
