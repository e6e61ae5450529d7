#pragma once

#include "platform/UserDefaults.h"

namespace qv {

// The current date and time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

}  // namespace qv
