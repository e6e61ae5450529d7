#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/claude/DesktopAbilities.h"
#include "core/claude/DesktopIdentity.h"
#include "core/claude/PlanLaunch.h"
#include "core/claude/ProcessInspector.h"
#include "platform/Pid.h"
#include "platform/ProfileInfo.h"

namespace qv {

class ActivationTokens;
class ProcessTable;
class UserDefaults;

// The desktop's abilities applied to the running copies and to the XWayland option: which
// copies' windows the agent reaches, what it adds when it starts a copy, and what the Settings
// tab says about it.
class DesktopSession {
public:
    static constexpr const char* throughXWaylandKey = "LaunchThroughXWayland";
    static constexpr const char* activationTokenVariable = "XDG_ACTIVATION_TOKEN";

    // `tokens` may be null: no compositor to ask.
    DesktopSession(DesktopAbilities abilities, UserDefaults& defaults, const ProcessTable& processes,
                   ActivationTokens* tokens = nullptr);

    const DesktopAbilities& abilities() const { return abilities_; }

    // On by default.
    bool throughXWayland() const;
    void setThroughXWayland(bool on);
    std::vector<std::string> launchArguments() const;

    // The profiles' own identities on the desktop, and the option that gives them.
    DesktopIdentity& identity() { return identity_; }
    const DesktopIdentity& identity() const { return identity_; }
    // What every start is to give each profile's copies for their identity, as the option and
    // the window system copies run through say.
    LaunchIdentity launchIdentity() const;

    // Whether the running copy's windows are X11 windows the agent can read and place.
    bool copyHasX11Windows(Pid pid) const;
    // The running profiles whose windows the agent reaches, or that are not running.
    std::vector<ProfileInfo> withReachableWindows(const std::vector<ProfileInfo>& infos) const;
    std::optional<std::string> settingsNote(const std::vector<ProfileInfo>& infos) const;
    // The profiles whose tags are hidden because something else moved them away, in menu order,
    // for the line; a change is told to the note's observer.
    void setDisplacedTags(std::vector<std::string> names);
    // The one place that shows the line, told when it may read differently; empty, none.
    void setSettingsNoteObserver(std::function<void()> observer) { noteObserver_ = std::move(observer); }

    // What a start that hands over to a running copy passes so that its window may come to the
    // front: XDG_ACTIVATION_TOKEN with a token, where the compositor gives one.
    std::optional<std::pair<std::string, std::string>> activationVariable() const;

private:
    DesktopAbilities abilities_;
    UserDefaults& defaults_;
    // Reads only what running copies were told on their command lines.
    ProcessInspector inspector_;
    ActivationTokens* tokens_;
    DesktopIdentity identity_;
    std::vector<std::string> displacedTags_;
    std::function<void()> noteObserver_;
};

}  // namespace qv
