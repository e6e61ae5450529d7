/*
 * Joins the desktop's abilities with the stored XWayland option and with what running copies were
 * told on their command lines. Launch questions read the option anew and pass it to abilities_;
 * window questions go from a pid through inspector_ to abilities_. The displaced tag names are
 * kept between calls, because settingsNote needs them beside the profiles it is handed.
 */
#include "core/claude/DesktopSession.h"

#include "platform/ActivationTokens.h"
#include "platform/UserDefaults.h"

namespace qv {

// The session and identity_ work on the same defaults, held here by reference, so they must
// outlive the session.
DesktopSession::DesktopSession(DesktopAbilities abilities, UserDefaults& defaults, const ProcessTable& processes,
                               ActivationTokens* tokens)
    : abilities_(abilities), defaults_(defaults), inspector_(processes), tokens_(tokens), identity_(defaults) {}

bool DesktopSession::throughXWayland() const { return defaults_.boolean(throughXWaylandKey).value_or(true); }

void DesktopSession::setThroughXWayland(bool on) { defaults_.set(throughXWaylandKey, on); }

std::vector<std::string> DesktopSession::launchArguments() const {
    return abilities_.launchArguments(throughXWayland());
}

LaunchIdentity DesktopSession::launchIdentity() const {
    return {identity_.enabled(), abilities_.startsX11Copies(throughXWayland())};
}

bool DesktopSession::copyHasX11Windows(Pid pid) const {
    return abilities_.copyHasX11Windows(inspector_.chosenWindowSystem(pid));
}

std::vector<ProfileInfo> DesktopSession::withReachableWindows(const std::vector<ProfileInfo>& infos) const {
    std::vector<ProfileInfo> reachable;
    // A profile without a pid is kept and no process is inspected for it; the order of infos is
    // preserved.
    for (const auto& info : infos)
        if (!info.pid || copyHasX11Windows(*info.pid)) reachable.push_back(info);
    return reachable;
}

std::optional<std::string> DesktopSession::settingsNote(const std::vector<ProfileInfo>& infos) const {
    std::vector<std::string> unreachable;
    // "default" never has a tag, so it is not named.
    for (const auto& info : infos)
        if (info.pid && info.profile.name != "default" && !copyHasX11Windows(*info.pid))
            unreachable.push_back(info.profile.name);
    return abilities_.settingsNote(unreachable, throughXWayland(), displacedTags_);
}

void DesktopSession::setDisplacedTags(std::vector<std::string> names) {
    // The same names in the same order tell nobody. Otherwise they are stored first, so an
    // observer that calls settingsNote gets the new ones.
    if (names == displacedTags_) return;
    displacedTags_ = std::move(names);
    if (noteObserver_) noteObserver_();
}

std::optional<std::pair<std::string, std::string>> DesktopSession::activationVariable() const {
    if (!tokens_) return std::nullopt;
    // Each call asks for a new token; none or an empty one means no variable is passed.
    const auto token = tokens_->requestToken();
    if (!token || token->empty()) return std::nullopt;
    return std::pair<std::string, std::string>{activationTokenVariable, *token};
}

}  // namespace qv
