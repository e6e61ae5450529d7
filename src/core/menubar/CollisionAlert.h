#pragma once

#include <vector>

#include "core/profiles/DirCollision.h"
#include "platform/Alert.h"

namespace qv {

// The critical alert that tells the user two profiles share a directory.
namespace CollisionAlert {

// One line per collision, in order.
AlertDescription describe(const std::vector<DirCollision>& collisions);

}  // namespace CollisionAlert

}  // namespace qv
