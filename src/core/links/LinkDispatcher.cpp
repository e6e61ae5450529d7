/*
 * Turns one link into at most one launch. The text is checked first; then the running copies, the
 * activation times and the default profile go to LinkRouter, which either settles on a profile or
 * returns choices. Only for choices does the chooser appear, and declining there ends the call
 * before anything is launched.
 */
#include "core/links/LinkDispatcher.h"

#include <map>

#include "core/claude/ClaudeControl.h"
#include "core/links/ClaudeLink.h"
#include "core/links/LinkRouter.h"
#include "core/live/ActivationHistory.h"
#include "core/live/RunningProfiles.h"
#include "core/profiles/ProfileColor.h"
#include "core/profiles/ProfileStore.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/ProfileChooser.h"

namespace qv {

namespace {

constexpr const char* chooserTitle = "Open Claude Link";
constexpr const char* chooserMessage = "Which profile should open this link?";
constexpr const char* chooserAccept = "Open";
constexpr const char* notStartedMessage = "Claude Desktop could not be started.";

}  // namespace

LinkDispatcher::LinkDispatcher(LinkDispatcherPorts ports, const ActivationHistory* history,
                               FailedStartHandler startFailed)
    : ports_(ports), history_(history), startFailed_(std::move(startFailed)) {}

LinkResult LinkDispatcher::open(const std::string& link) {
    if (auto reason = ClaudeLink::refusal(link)) return {LinkResult::Outcome::refused, "", std::move(*reason)};

    // With no times the router cannot tell which copy asked, so two or more running copies lead to
    // the question.
    static const std::map<std::string, Delay> none;
    const LinkRoute route =
        LinkRouter::route(matchRunningProfiles(ports_.store.loadAll(), ports_.claude.runningInstances()),
                          history_ ? history_->times() : none, ports_.clock.now(), ports_.store.defaultProfile());

    // Empty when the route is to ask; the choice below fills it in.
    ResolvedProfile target = route.profile;
    if (route.kind == LinkRoute::Kind::ask) {
        ChooserDescription chooser{chooserTitle, chooserMessage, link, {}, chooserAccept};
        const bool isDark = ports_.appearance.isDark();
        // Entries keep the order of route.choices, because the chooser's answer is used as an
        // index into it.
        for (const auto& profile : route.choices)
            chooser.entries.push_back({profile.name, ProfileColor::dotImage(profile.name, false, isDark)});
        const auto chosen = ports_.chooser.runModal(chooser);
        if (!chosen || *chosen >= route.choices.size()) return {LinkResult::Outcome::declined, "", ""};
        target = route.choices[*chosen];
    }

    // The link is the launch's one extra argument, whether a copy already runs or not.
    if (!ports_.claude.launch(target, {link}, startFailed_)) return {LinkResult::Outcome::notStarted, target.name, notStartedMessage};
    const auto outcome =
        route.kind == LinkRoute::Kind::startDefault ? LinkResult::Outcome::startedDefault : LinkResult::Outcome::handedOver;
    return {outcome, target.name, ""};
}

}  // namespace qv
