#pragma once

#include "platform/Clock.h"

namespace qv {

// The system's real-time clock.
class SystemClock : public Clock {
public:
    Date now() const override;
};

}  // namespace qv
