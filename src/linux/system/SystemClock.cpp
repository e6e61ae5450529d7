/*
 * Reads the system's wall clock as fractional seconds since the Unix epoch.
 */
#include "linux/system/SystemClock.h"

#include <chrono>

namespace qv {

Date SystemClock::now() const {
    using namespace std::chrono;
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

}  // namespace qv
