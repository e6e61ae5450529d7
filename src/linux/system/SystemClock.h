#pragma once

#include "platform/WallClock.h"

namespace qv {

// The system's real-time clock.
class SystemClock : public WallClock {
public:
    Date now() const override;
};

}  // namespace qv
