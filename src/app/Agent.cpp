#include "app/Agent.h"

#include <QFile>

#include "core/links/ClaudeLink.h"
#include "core/menubar/AppDelegate.h"
#include "linux/links/LinkChannel.h"
#include "ui/ManageWindowController.h"

namespace qv {

Agent::Agent()
    : defaults_(JsonUserDefaults::defaultPath(home_)),
      workspace_(x11_, launcher_),
      accessibility_(x11_),
      statusItem_(application_, alerts_),
      profileStore_(home_),
      claude_(ClaudeControlPorts{defaults_, home_, processes_, launcher_, workspace_, accessibility_, mainQueue_,
                                 openPanel_, alerts_, application_}),
      manageWindow_([this] {
          return std::make_unique<ManageWindowController>(
              ManageWindowPorts{profileStore_, claude_, workspace_, mainQueue_, appearance_, alerts_, openPanel_});
      }),
      delegate_(AppDelegate::create(AppDelegatePorts{statusItem_, alerts_, application_, appearance_, workspace_,
                                                     manageWindow_, mainQueue_, profileStore_, claude_})),
      activationHistory_(workspace_, profileStore_, claude_, clock_),
      linkDispatcher_(LinkDispatcherPorts{profileStore_, claude_, chooser_, appearance_, clock_}, &activationHistory_),
      linkChannel_(LinkChannel::socketPath(runtimeDirectory()).value_or(""),
                   [this](const std::string& link) { return acceptLink(link); }) {}

// The controller goes first: it holds references to everything else.
Agent::~Agent() { delegate_.reset(); }

void Agent::applicationDidFinishLaunching() {
    delegate_->applicationDidFinishLaunching();
    if (!linkChannel_.socketPath().empty() && !linkChannel_.listen())
        qWarning("quillvesper: claude: links cannot be received at %s; --open-url decides alone",
                 linkChannel_.socketPath().c_str());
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
    QFile file(QStringLiteral(":/VERSION"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

}  // namespace qv
