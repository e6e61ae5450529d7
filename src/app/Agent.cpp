#include "app/Agent.h"

#include "app/BuildSettings.h"

#include "core/menubar/AppDelegate.h"
#include "ui/ManageWindowController.h"

namespace qv {

Agent::Agent()
    : defaults_(JsonUserDefaults::defaultPath(home_)),
      workspace_(x11_, launcher_),
      accessibility_(x11_),
      statusItem_(application_, alerts_),
      loginItems_(XdgAutostartLoginItems::forCurrentUser(home_)),
      profileStore_(home_),
      claude_(ClaudeControlPorts{defaults_, home_, processes_, launcher_, workspace_, accessibility_, mainQueue_,
                                 openPanel_, alerts_, application_}),
      updateChecker_(UpdateCheckerPorts{defaults_, clock_, resources_, urlLoader_, notifications_, workspace_},
                     UpdateEndpoints{build::kVersionURL, build::kReleaseURL}),
      launchAtLogin_(loginItems_),
      tagStyle_(defaults_),
      manageWindow_([this] {
          return std::make_unique<ManageWindowController>(
              ManageWindowPorts{profileStore_, claude_, workspace_, mainQueue_, appearance_, alerts_, openPanel_,
                                launchAtLogin_, updateChecker_, tagStyle_, build::kSourceURL});
      }),
      delegate_(AppDelegate::create(AppDelegatePorts{statusItem_, alerts_, application_, appearance_, workspace_,
                                                     manageWindow_, mainQueue_, profileStore_, claude_},
                                    AppDelegateSeams{.checkAutomaticallyIfDue =
                                                         [this] { updateChecker_.checkAutomaticallyIfDue(); }})) {}

// The controller goes first: it holds references to everything else.
Agent::~Agent() { delegate_.reset(); }

void Agent::applicationDidFinishLaunching() { delegate_->applicationDidFinishLaunching(); }

QString Agent::version() {
    const auto text = ExecutableResources().read("VERSION");
    return text ? QString::fromStdString(*text).trimmed() : QString();
}

}  // namespace qv
