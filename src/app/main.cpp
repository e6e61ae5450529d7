// The agent's entry: a Qt application without a main window or a taskbar entry of its own,
// whose whole interface is the tray icon and its menu. The command line is read first, before
// any toolkit starts, so that its answers need no display.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/Agent.h"
#include "app/AppIcon.h"
#include "app/FetchUrlCommand.h"
#include "app/Invocation.h"
#include "app/OpenUrlCommand.h"
#include "app/ProfileCommand.h"
#include "app/RunningAgent.h"
#include "linux/links/AgentCommand.h"
#include "ui/common/DesktopApplication.h"
#include "ui/common/SessionProbe.h"
#include "ui/common/UnframedWindowIcons.h"

namespace {

// "quillvesper 0.1.0 (revision)", from the VERSION and COMMIT resources.
std::string versionLine() {
    const qv::ExecutableResources resources;
    std::string line = "quillvesper " + qv::Agent::version().toStdString();
    if (auto commit = resources.read("COMMIT")) {
        while (!commit->empty() && (commit->back() == '\n' || commit->back() == ' ')) commit->pop_back();
        if (!commit->empty()) line += " (" + *commit + ")";
    }
    return line;
}

// A second start hands over to the agent that runs (which opens its Manage window) and ends.
int runAgent(int argc, char** argv) {
    auto claim = qv::RunningAgent::claim();
    if (claim.anotherRuns) {
        const auto answer = qv::RunningAgent::handOver(qv::AgentCommand{}.encode());
        if (answer && answer->accepted) return 0;
        std::fprintf(stderr, "quillvesper: %s\n",
                     answer ? answer->reason.c_str() : "Another quillvesper runs for this user but does not answer.");
        return qv::Invocation::failed;
    }

    // With nothing to show the tray icon on, the agent would run unseen.
    const qv::SessionFacts session = qv::SessionProbe::read();
    if (const auto reason = qv::SessionProbe::noDisplayReason(session)) {
        std::fprintf(stderr, "quillvesper: %s\n", reason->c_str());
        return qv::Invocation::failed;
    }
    qv::SessionProbe::warnOfLimits(session);
    qv::DesktopApplication app(argc, argv, session);
    QApplication::setApplicationVersion(qv::Agent::version());
    // The agent's windows, the About tab among them, show its coloured icon.
    QApplication::setWindowIcon(qv::AppIcon::icon());
    const qv::UnframedWindowIcons unframedWindowIcons;

    qv::Agent agent(app.session());
    // The start-up sequence may show a modal alert, so it runs inside the loop, not before it.
    QTimer::singleShot(0, &app.qt(), [&agent] { agent.applicationDidFinishLaunching(); });
    // Leaving the loop ends the agent and nothing else: every Claude copy keeps running.
    QApplication::exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The update check's helper, started by the agent itself: one download, and the process
    // ends with what it loaded. No option of the user's.
    if (qv::FetchUrlCommand::isRequested(argc, argv)) return qv::FetchUrlCommand::run(argc, argv);

    const qv::Invocation invocation = qv::Invocation::parse(argc, argv);
    switch (invocation.action) {
        case qv::Invocation::Action::help:
            std::fputs(qv::Invocation::usage().data(), stdout);
            return 0;
        case qv::Invocation::Action::version:
            std::printf("%s\n", versionLine().c_str());
            return 0;
        case qv::Invocation::Action::invalid:
            std::fprintf(stderr, "quillvesper: %s\n%s", invocation.error.c_str(), qv::Invocation::usage().data());
            return qv::Invocation::badUsage;
        case qv::Invocation::Action::openUrl:
            // A second process that only hands a claude: link on, and ends.
            return qv::OpenUrlCommand::run(argc, argv);
        case qv::Invocation::Action::start:
        case qv::Invocation::Action::alongside:
        case qv::Invocation::Action::close:
        case qv::Invocation::Action::list:
            return qv::ProfileCommand::run(invocation, argc, argv);
        case qv::Invocation::Action::runAgent:
            break;
    }
    return runAgent(argc, argv);
}
