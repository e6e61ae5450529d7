#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/common/LifetimeToken.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"

namespace qv {

class ClaudeControl;
class ProfileStore;

// When each profile's copy of Claude last came to the front, by the agent's clock.
// Filled from the workspace's activation notices, and from the copy in front when it is made;
// a copy that is no profile's is passed over.
class ActivationHistory {
public:
    ActivationHistory(Workspace& workspace, ProfileStore& store, ClaudeControl& claude, const Clock& clock);
    ~ActivationHistory();
    ActivationHistory(const ActivationHistory&) = delete;
    ActivationHistory& operator=(const ActivationHistory&) = delete;

    // The profile's copy came to the front now.
    void record(const std::string& name);
    std::optional<Delay> lastActivation(const std::string& name) const;
    const std::map<std::string, Delay>& times() const { return times_; }

private:
    void handle(const WorkspaceNotification& notification);

    ProfileStore& store_;
    ClaudeControl& claude_;
    Workspace& workspace_;
    const Clock& clock_;
    std::map<std::string, Delay> times_;
    ObserverToken observer_;
    // The observer holds this weakly, so a late notice never reaches a destroyed object.
    LifetimeToken<ActivationHistory> lifetime_;
};

}  // namespace qv
