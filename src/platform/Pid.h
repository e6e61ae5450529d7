#pragma once

#include <cstdint>

namespace qv {

using Pid = std::int32_t;

}  // namespace qv
