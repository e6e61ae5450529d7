#pragma once

#include <chrono>

#include "platform/Clock.h"

namespace qv {

// The system's monotonic clock, which no change of the wall clock moves.
class SteadyClock : public Clock {
public:
    Delay now() const override {
        return std::chrono::duration_cast<Delay>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace qv
