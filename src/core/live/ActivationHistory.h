#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/common/LifetimeToken.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"

namespace qv {

class ClaudeControl;
class ProfileStore;

// When each profile's copy of Claude last came to the front, by the agent's clock.
// Filled from the workspace's activation notices, and from the copy in front when it is made;
// a copy that is no profile's is passed over. Which profile the copy in front at the start is
// is looked up when the history is first read or next filled, not while the agent starts up
// (where it would cost a first look at every process before the tray icon shows); its time is
// still that of the start.
class ActivationHistory {
public:
    ActivationHistory(Workspace& workspace, ProfileStore& store, ClaudeControl& claude, const Clock& clock);
    ~ActivationHistory();
    ActivationHistory(const ActivationHistory&) = delete;
    ActivationHistory& operator=(const ActivationHistory&) = delete;

    // The profile's copy came to the front now.
    void record(const std::string& name);
    std::optional<Delay> lastActivation(const std::string& name) const;
    const std::map<std::string, Delay>& times() const;

private:
    void handle(const WorkspaceNotification& notification);
    // The profile whose copy runs as `pid` now, if any.
    std::optional<std::string> profileOf(Pid pid) const;
    // Records the copy in front at the start, once.
    void takeFrontAtStart() const;

    ProfileStore& store_;
    ClaudeControl& claude_;
    Workspace& workspace_;
    const Clock& clock_;
    mutable std::map<std::string, Delay> times_;
    // The copy in front at the start and when that was, until it is looked up.
    mutable std::optional<std::pair<Pid, Delay>> frontAtStart_;
    ObserverToken observer_;
    // The observer holds this weakly, so a late notice never reaches a destroyed object.
    LifetimeToken<ActivationHistory> lifetime_;
};

}  // namespace qv
