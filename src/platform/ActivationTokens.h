#pragma once

#include <optional>
#include <string>

namespace qv {

// Tokens the compositor hands out so that a window another program shows next may take the
// focus (focus-stealing prevention lets it through).
class ActivationTokens {
public:
    virtual ~ActivationTokens() = default;
    // A fresh token, or nothing where the compositor gives none.
    virtual std::optional<std::string> requestToken() = 0;
};

}  // namespace qv
