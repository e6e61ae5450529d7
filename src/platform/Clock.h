#pragma once

#include "platform/MainQueue.h"

namespace qv {

// A monotonic clock: time since some fixed moment, never set back. Only differences mean anything.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Delay now() const = 0;
};

}  // namespace qv
