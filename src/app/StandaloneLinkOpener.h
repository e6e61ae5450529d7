#pragma once

#include <string>

#include "app/ClaudeDesktopRules.h"
#include "app/DesktopBackends.h"
#include "core/claude/ClaudeControl.h"
#include "core/links/LinkDispatcher.h"
#include "core/profiles/ProfileStore.h"

namespace qv {

// What `--open-url` needs when no agent runs: the backends and services a link is decided
// and handed over with, and no tray. It has seen no activation, so with several copies
// running the user always picks. A copy it starts is started as the agent would start it on this
// session. Needs a DesktopApplication.
class StandaloneLinkOpener {
public:
    explicit StandaloneLinkOpener(const SessionFacts& session);
    StandaloneLinkOpener(const StandaloneLinkOpener&) = delete;
    StandaloneLinkOpener& operator=(const StandaloneLinkOpener&) = delete;

    // A start that fails is said on standard error, as a profile command says it.
    LinkResult open(const std::string& link) { return dispatcher_.open(link); }
    // Calls `then` once the start made has come up or failed; whether it failed.
    void whenStartsSettled(std::function<void()> then) { claude_.whenStartsSettled(std::move(then)); }
    bool aStartFailed() const { return startFailed_; }

private:
    DesktopBackends desktop_;
    ProfileStore profileStore_;
    ClaudeDesktopRules desktopRules_;
    ClaudeControl claude_;
    bool startFailed_ = false;
    LinkDispatcher dispatcher_;
};

}  // namespace qv
