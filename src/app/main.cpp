// The agent's entry: a Qt application without a main window or a taskbar entry of its own,
// whose whole interface is the tray icon and its menu.
#include <QApplication>
#include <QTimer>

#include "app/Agent.h"
#include "app/OpenUrlCommand.h"
#include "ui/common/DesktopApplication.h"

int main(int argc, char** argv) {
    // A second process that only hands a claude: link on, and ends.
    if (qv::OpenUrlCommand::isRequested(argc, argv)) return qv::OpenUrlCommand::run(argc, argv);

    qv::DesktopApplication app(argc, argv);
    QApplication::setApplicationVersion(qv::Agent::version());

    qv::Agent agent;
    // The start-up sequence may show a modal alert, so it runs inside the loop, not before it.
    QTimer::singleShot(0, &app.qt(), [&agent] { agent.applicationDidFinishLaunching(); });
    // Leaving the loop ends the agent and nothing else: every Claude copy keeps running.
    QApplication::exec();
    return 0;
}
