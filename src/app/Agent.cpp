#include "app/Agent.h"

#include "app/BuildSettings.h"
#include "app/AppIcon.h"
#include "platform/Appearance.h"
#include "app/FetchUrlCommand.h"
#include "app/ProfileRequest.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "core/claude/FailedStartReport.h"
#include "core/links/ClaudeLink.h"
#include "core/menubar/AppDelegate.h"
#include "core/profiles/ProfileError.h"
#include "core/tags/WindowOverlayManager.h"
#include "linux/links/LinkChannel.h"
#include "ui/common/ProfileBadgedIcon.h"
#include "ui/manage/ManageWindowController.h"

namespace qv {

namespace {

LauncherActions::Places launcherPlaces(const std::string& home) {
    auto places = XdgSchemeHandlers::placesFromEnvironment(home);
    return {std::move(places.dataHome), std::move(places.dataDirs), std::move(places.program)};
}

ProfileDesktopEntries::Places profileEntryPlaces(const std::string& home) {
    auto places = XdgSchemeHandlers::placesFromEnvironment(home);
    return {std::move(places.dataHome), std::move(places.dataDirs), std::move(places.program)};
}

// Claude's icon as the theme has it, badged with the profile's dot in the appearance of the
// moment; without one, the agent's own icon.
ProfileBadgedIcon badgedIcon(const Appearance& appearance) {
    return ProfileBadgedIcon(AppIcon::image(256), appearance.isDark());
}

ProfileDesktopEntries::Icons profileEntryIcons(const Appearance& appearance) {
    const auto badged = [&appearance] { return badgedIcon(appearance); };
    ProfileDesktopEntries::Icons icons;
    icons.png = [badged](const std::string& name, int pixels) {
        return badged().png(name, pixels, ProfileDesktopEntries::iconMarkKeyword,
                            ProfileDesktopEntries::iconMarkValue);
    };
    // The stamp names the theme's icon and the dot's colour only: it needs no drawn fallback,
    // and it is asked for every profile each time the entries are checked.
    icons.stamp = [&appearance](const std::string& name) {
        return ProfileBadgedIcon(QImage(), appearance.isDark()).stamp(name);
    };
    return icons;
}

QtStatusItem::Options statusItemOptions(const DesktopAbilities& abilities) {
    QtStatusItem::Options options;
    options.keyboardStateReadable = [&abilities] { return abilities.panelMenuReportsModifiers(); };
    return options;
}

}  // namespace

Agent::Agent(SessionFacts session)
    : abilities_(session),
      statusItem_(desktop_.alerts, statusItemOptions(abilities_)),
      windowList_(desktop_.x11, desktop_.screens),
      buttonLayout_(desktop_.x11, desktop_.home.configHome()),
      tagPanels_([this] { return desktop_.screens.primaryRootFrame(); }),
      urlLoader_(FetchUrlCommand::program(), FetchUrlCommand::arguments()),
      loginItems_(XdgAutostartLoginItems::forCurrentUser(desktop_.home)),
      profileStore_(desktop_.home, desktop_.files, &profileRootWatch_),
      desktopRules_(abilities_, desktop_.defaults, desktop_.processes, desktop_.files),
      claude_(desktop_.claudePorts, {&desktopRules_.session(), &lockWatch_}),
      updateChecker_(UpdateCheckerPorts{desktop_.defaults, wallClock_, resources_, urlLoader_, notifications_,
                                        desktop_.workspace},
                     UpdateEndpoints{build::kVersionURL, build::kReleaseURL}),
      launchAtLogin_(loginItems_),
      tagStyle_(desktop_.defaults),
      schemeHandlers_(XdgSchemeHandlers::placesFromEnvironment(desktop_.home.currentUserHome())),
      linkRegistration_(desktop_.defaults, schemeHandlers_),
      manageWindow_([this] {
          return std::make_unique<ManageWindowController>(ManageWindowPorts{
              profileStore_, claude_, desktop_.workspace, desktop_.mainQueue, desktop_.appearance, desktop_.alerts,
              desktop_.openPanel, launchAtLogin_, updateChecker_, tagStyle_, build::kSourceURL, &linkRegistration_,
              &desktopRules_.session()});
      }),
      windowOverlays_(WindowOverlayManager::create(WindowOverlayManagerPorts{
          WindowOverlayPorts{desktop_.accessibility, windowList_, desktop_.screens, tagPanels_, textMeasurer_,
                             desktop_.defaults, desktop_.mainQueue, buttonLayout_, static_cast<Pid>(getpid())},
          desktop_.appearance, [this] { claude_.promptForAccessibility(); },
          [this] {
              return delegate_ ? desktopRules_.session().withReachableWindows(delegate_->currentInfos())
                               : std::vector<ProfileInfo>{};
          },
          // A tag hidden because something else moved it is told in the Settings tab.
          [this](const std::vector<std::string>& names) { desktopRules_.session().setDisplacedTags(names); }})),
      delegate_(AppDelegate::create(
          AppDelegatePorts{statusItem_, desktop_.alerts, desktop_.application, desktop_.appearance, desktop_.workspace,
                           manageWindow_, desktop_.mainQueue, profileStore_, claude_},
          delegateCallbacks())),
      launcherActions_(launcherPlaces(desktop_.home.currentUserHome())),
      windowIcons_(desktop_.x11, windowList_,
                   [this](const std::string& windowClass) {
                       const auto profile = profileOfWindowClass_.find(windowClass);
                       if (profile == profileOfWindowClass_.end()) return X11WindowIcons::Icon{};
                       return badgedIcon(desktop_.appearance).windowIcon(profile->second, {16, 24, 32, 48, 64});
                   }),
      profileEntries_(profileEntryPlaces(desktop_.home.currentUserHome()), profileEntryIcons(desktop_.appearance)),
      profileEntryWrites_(desktop_.mainQueue,
                          [this](const std::string& name) {
                              profileEntries_.write(name);
                              // What drawing the icons took, once the last is written.
                              if (profileEntryWrites_.done()) memoryRelease_.releaseSoon();
                          }),
      commandActions_(std::make_unique<ProfileActions>(
          ProfileActions::Ports{delegate_->liveState(), claude_, desktop_.mainQueue}, delegate_->currentInfos(),
          [this](const FailedStart& failed) { noticeFailedStart(failed); })),
      activationHistory_(desktop_.workspace, profileStore_, claude_, desktop_.clock),
      // A link comes from another program, not from the agent's own menu: a notice, no alert.
      linkDispatcher_(
          LinkDispatcherPorts{profileStore_, claude_, desktop_.chooser, desktop_.appearance, desktop_.clock},
          &activationHistory_, [this](const FailedStart& failed) { noticeFailedStart(failed); }),
      linkChannel_(LinkChannel::socketPath(runtimeDirectory()).value_or(""),
                   [this](const std::string& request) { return checkRequest(request); },
                   [this](const std::string& request) { takeRequest(request); }) {
    desktopRules_.session().identity().setObserver([this] { updateProfileEntries(); });
}

// The controller goes first: it holds references to everything else. The tags follow,
// hiding their windows.
Agent::~Agent() {
    commandActions_.reset();
    delegate_.reset();
    windowOverlays_.reset();
}

AppDelegateCallbacks Agent::delegateCallbacks() {
    AppDelegateCallbacks callbacks;
    callbacks.checkAutomaticallyIfDue = [this] { updateChecker_.checkAutomaticallyIfDue(); };
    // Every new list reaches the tags, and the launcher's actions when the profiles changed.
    callbacks.updateWindowOverlays = [this](const std::vector<ProfileInfo>& infos) {
        // A copy whose windows are out of reach gets no tag; the Settings tab says why.
        windowOverlays_->updateWindowOverlays(desktopRules_.session().withReachableWindows(infos));
        updateWindowIcons(infos);
        updateLauncherActions(infos);
    };
    callbacks.updateOverlayVisibility = [this] { windowOverlays_->updateOverlayVisibility(); };
    callbacks.removeAllWindowOverlays = [this] { windowOverlays_->removeAllWindowOverlays(); };
    return callbacks;
}

void Agent::applicationDidFinishLaunching() {
    // Before the start-up sequence, which may wait in the picker: a link sent meanwhile is
    // handed on from inside the picker's wait, like any other.
    if (!linkChannel_.socketPath().empty() && !linkChannel_.listen())
        qWarning("quillvesper: claude: links cannot be received at %s; --open-url decides alone",
                 linkChannel_.socketPath().c_str());
    // The start-up questions first: an alert such as "no tray" waits until they are answered.
    desktop_.alerts.holdStandaloneAlerts();
    delegate_->applicationDidFinishLaunching();
    desktop_.alerts.releaseStandaloneAlerts();
    // What start-up took and no longer needs (the first look at every process among it).
    memoryRelease_.releaseSoon();
}

void Agent::updateLauncherActions(const std::vector<ProfileInfo>& infos) {
    std::vector<std::string> names;
    for (const auto& info : infos) names.push_back(info.profile.name);
    if (names == launcherProfiles_) return;
    launcherProfiles_ = names;
    launcherActions_.update(names);
    updateProfileEntries();
}

void Agent::updateWindowIcons(const std::vector<ProfileInfo>& infos) {
    // Every profile's class, running or not: its windows are badged as they appear, from the
    // window list's events. A list like the last one asks nothing of the X server.
    const DesktopIdentity& identity = desktopRules_.session().identity();
    std::map<std::string, std::string> profileOfWindowClass;
    for (const auto& info : infos)
        if (const auto id = identity.applicationIdFor(info.profile.name)) profileOfWindowClass[*id] = info.profile.name;
    if (profileOfWindowClass == profileOfWindowClass_) return;
    profileOfWindowClass_ = std::move(profileOfWindowClass);
    std::set<std::string> classes;
    for (const auto& [windowClass, name] : profileOfWindowClass_) classes.insert(windowClass);
    windowIcons_.setClasses(std::move(classes));
}

void Agent::updateProfileEntries() {
    if (desktopRules_.session().identity().enabled()) {
        profileEntries_.removeAllBut(launcherProfiles_);
        profileEntryWrites_.replace(launcherProfiles_);
    } else {
        profileEntryWrites_.cancel();
        profileEntries_.removeAll();
    }
}

std::optional<std::string> Agent::checkRequest(const std::string& request) {
    if (!AgentCommand::isCommand(request)) return ClaudeLink::refusal(request);
    const auto command = AgentCommand::decode(request);
    if (!command) return "This agent does not know that command.";
    if (command->verb == AgentCommand::Verb::showManageWindow) return std::nullopt;
    const auto profiles = profileStore_.loadAll();
    if (std::ranges::none_of(profiles, [&](const ResolvedProfile& p) { return p.name == command->profile; }))
        return ProfileError::notFound(command->profile).errorDescription();
    return std::nullopt;
}

void Agent::takeRequest(const std::string& request) {
    // Only what checkRequest let through arrives here: a command that reads, or a link.
    if (const auto command = AgentCommand::decode(request)) return takeCommand(*command);
    takeLink(request);
}

void Agent::takeCommand(const AgentCommand& command) {
    if (command.verb == AgentCommand::Verb::showManageWindow) {
        desktop_.mainQueue.async([this] { delegate_->actions().openManageWindow(); });
        return;
    }
    // Done as choosing the item in the menu does, from a fresh list as a menu's opening would
    // have, on a later turn of the loop.
    desktop_.mainQueue.async([this, command] {
        delegate_->liveState().reconcile();
        // None, for example, when the profile was deleted meanwhile.
        if (const auto entry = commandActions_->entryNamed(command.profile))
            ProfileRequest::carryOut(command.verb, *entry, *commandActions_, delegate_->liveState());
    });
}

void Agent::noticeFailedStart(const FailedStart& failed) {
    notifications_.add(FailedStartReport::notification(failed));
}

void Agent::takeLink(const std::string& link) {
    // On a later turn of the loop: choosing a copy may wait for the user.
    desktop_.mainQueue.async([this, link] {
        const LinkResult result = linkDispatcher_.open(link);
        if (result.outcome == LinkResult::Outcome::notStarted)
            qWarning("quillvesper: a claude: link went nowhere: %s", result.message.c_str());
    });
}

std::optional<std::string> Agent::runtimeDirectory() {
    const QByteArray value = qgetenv("XDG_RUNTIME_DIR");
    if (value.isEmpty()) return std::nullopt;
    return value.toStdString();
}

QString Agent::version() {
    const auto text = ExecutableResources().read("VERSION");
    return text ? QString::fromStdString(*text).trimmed() : QString();
}

}  // namespace qv
