#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common/LifetimeToken.h"
#include "core/live/LiveStateDelegate.h"
#include "core/profiles/DirCollision.h"
#include "platform/ResolvedProfile.h"
#include "platform/Workspace.h"

namespace qv {

class ClaudeControl;
class ProfileStore;

// Which profiles run, rebuilt from scratch whenever Claude Desktop changes state.
class LiveState {
public:
    LiveState(Workspace& workspace, ProfileStore& store, ClaudeControl& claude);
    ~LiveState();
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;

    // Delivers exactly one delegate call before returning (when a delegate is set).
    void reconcile();
    void markActive(const std::string& name) { lastActiveName_ = name; }
    const std::string& lastActiveName() const { return lastActiveName_; }

    void setDelegate(std::weak_ptr<LiveStateDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LiveStateDelegate> delegate() const { return delegate_.lock(); }

private:
    void handle(const WorkspaceNotification& notification);

    Workspace& workspace_;
    ProfileStore& store_;
    ClaudeControl& claude_;
    std::weak_ptr<LiveStateDelegate> delegate_;
    std::string lastActiveName_ = "default";
    // The profiles of the last collision check, and what it found.
    std::optional<std::vector<ResolvedProfile>> checkedProfiles_;
    std::vector<DirCollision> collisions_;
    std::vector<ObserverToken> observers_;
    // Observers hold this weakly, so a late notification never reaches a destroyed object.
    LifetimeToken<LiveState> lifetime_;
};

}  // namespace qv
