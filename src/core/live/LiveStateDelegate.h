/*
 * Receives the outcome of LiveState::reconcile: either the full list of profiles or the collisions
 * that prevented one.
 */
#pragma once

#include <vector>

#include "platform/ProfileInfo.h"
#include "core/profiles/DirCollision.h"

namespace qv {

class LiveStateDelegate {
public:
    virtual ~LiveStateDelegate() = default;
    virtual void liveStateDidChange(const std::vector<ProfileInfo>& infos) = 0;
    virtual void liveStateFoundCollisions(const std::vector<DirCollision>& collisions) = 0;
};

}  // namespace qv
