#pragma once

#include "platform/UserDefaults.h"

namespace qv {

// The current date and time, as the calendar has it (it may be set back or forward).
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual Date now() const = 0;
};

}  // namespace qv
