#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/ClaudeDesktopRules.h"
#include "app/DesktopBackends.h"
#include "core/claude/ClaudeControl.h"
#include "core/live/LiveState.h"
#include "core/menubar/ProfileActions.h"
#include "core/profiles/ProfileStore.h"

namespace qv {

// What a profile command needs when no agent runs: the backends and services the menu's
// actions work through, and no tray. A copy it starts is started as the agent would start it on
// this session. Needs a DesktopApplication.
class StandaloneProfiles {
public:
    explicit StandaloneProfiles(const SessionFacts& session);
    StandaloneProfiles(const StandaloneProfiles&) = delete;
    StandaloneProfiles& operator=(const StandaloneProfiles&) = delete;

    // Every profile with its running state, read afresh; the reason when there is no such list
    // (two profiles share a directory).
    struct Listing {
        std::vector<ProfileInfo> infos;
        std::optional<std::string> error;
    };
    Listing list();
    // Whether a profile of this name exists ("default" always does). Needs no application.
    static bool exists(const std::string& name);

    // The actions over the last list read. A start that fails is said on standard error.
    ProfileActions& actions() { return actions_; }
    // Calls `then` once the starts made have come up or failed; whether one failed.
    void whenStartsSettled(std::function<void()> then) { claude_.whenStartsSettled(std::move(then)); }
    bool aStartFailed() const { return startFailed_; }
    LiveState& liveState() { return liveState_; }

private:
    DesktopBackends desktop_;
    ProfileStore profileStore_;
    ClaudeDesktopRules desktopRules_;
    ClaudeControl claude_;
    // Without a delegate: nobody here follows a reconciliation.
    LiveState liveState_;
    std::vector<ProfileInfo> infos_;
    bool startFailed_ = false;
    ProfileActions actions_;
};

}  // namespace qv
