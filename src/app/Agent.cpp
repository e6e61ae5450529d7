#include "app/Agent.h"

#include "app/BuildSettings.h"

#include <unistd.h>

#include "core/links/ClaudeLink.h"
#include "core/menubar/AppDelegate.h"
#include "core/tags/WindowOverlayManager.h"
#include "linux/links/LinkChannel.h"
#include "ui/manage/ManageWindowController.h"

namespace qv {

Agent::Agent()
    : defaults_(JsonUserDefaults::defaultPath(home_)),
      workspace_(x11_, launcher_),
      accessibility_(x11_, [this] { return screens_.primaryRootFrame().origin; }),
      statusItem_(application_, alerts_),
      screens_(x11_),
      windowList_(x11_, screens_),
      tagPanels_([this] { return screens_.primaryRootFrame(); }),
      loginItems_(XdgAutostartLoginItems::forCurrentUser(home_)),
      profileStore_(home_),
      claude_(ClaudeControlPorts{defaults_, home_, processes_, launcher_, workspace_, accessibility_, mainQueue_,
                                 openPanel_, alerts_, application_}),
      updateChecker_(UpdateCheckerPorts{defaults_, wallClock_, resources_, urlLoader_, notifications_, workspace_},
                     UpdateEndpoints{build::kVersionURL, build::kReleaseURL}),
      launchAtLogin_(loginItems_),
      tagStyle_(defaults_),
      schemeHandlers_(XdgSchemeHandlers::placesFromEnvironment(home_.currentUserHome())),
      linkRegistration_(defaults_, schemeHandlers_),
      manageWindow_([this] {
          return std::make_unique<ManageWindowController>(
              ManageWindowPorts{profileStore_, claude_, workspace_, mainQueue_, appearance_, alerts_, openPanel_,
                                launchAtLogin_, updateChecker_, tagStyle_, build::kSourceURL, &linkRegistration_});
      }),
      windowOverlays_(WindowOverlayManager::create(WindowOverlayManagerPorts{
          WindowOverlayPorts{accessibility_, windowList_, screens_, tagPanels_, textMeasurer_, defaults_, mainQueue_,
                             static_cast<Pid>(getpid())},
          appearance_, [this] { claude_.promptForAccessibility(); },
          [this] { return delegate_ ? delegate_->currentInfos() : std::vector<ProfileInfo>{}; }})),
      delegate_(AppDelegate::create(
          AppDelegatePorts{statusItem_, alerts_, application_, appearance_, workspace_, manageWindow_, mainQueue_,
                           profileStore_, claude_},
          seams())),
      activationHistory_(workspace_, profileStore_, claude_, clock_),
      linkDispatcher_(LinkDispatcherPorts{profileStore_, claude_, chooser_, appearance_, clock_}, &activationHistory_),
      linkChannel_(LinkChannel::socketPath(runtimeDirectory()).value_or(""),
                   [this](const std::string& link) { return acceptLink(link); }) {}

// The controller goes first: it holds references to everything else. The tags follow,
// hiding their windows.
Agent::~Agent() {
    delegate_.reset();
    windowOverlays_.reset();
}

AppDelegateSeams Agent::seams() {
    AppDelegateSeams seams;
    seams.checkAutomaticallyIfDue = [this] { updateChecker_.checkAutomaticallyIfDue(); };
    seams.updateWindowOverlays = [this](const std::vector<ProfileInfo>& infos) {
        windowOverlays_->updateWindowOverlays(infos);
    };
    seams.updateOverlayVisibility = [this] { windowOverlays_->updateOverlayVisibility(); };
    seams.removeAllWindowOverlays = [this] { windowOverlays_->removeAllWindowOverlays(); };
    return seams;
}

void Agent::applicationDidFinishLaunching() {
    // Before the start-up sequence, which may wait in the picker: a link sent meanwhile is
    // handed on from inside the picker's wait, like any other.
    if (!linkChannel_.socketPath().empty() && !linkChannel_.listen())
        qWarning("quillvesper: claude: links cannot be received at %s; --open-url decides alone",
                 linkChannel_.socketPath().c_str());
    // The start-up questions first: an alert such as "no tray" waits until they are answered.
    alerts_.holdStandaloneAlerts();
    delegate_->applicationDidFinishLaunching();
    alerts_.releaseStandaloneAlerts();
}

std::optional<std::string> Agent::acceptLink(const std::string& link) {
    if (auto reason = ClaudeLink::refusal(link)) return reason;
    // The sender is answered first; choosing a copy may wait for the user.
    mainQueue_.async([this, link] {
        const LinkResult result = linkDispatcher_.open(link);
        if (result.outcome == LinkResult::Outcome::notStarted)
            qWarning("quillvesper: a claude: link went nowhere: %s", result.message.c_str());
    });
    return std::nullopt;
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
