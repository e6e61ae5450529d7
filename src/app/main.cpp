// The agent's entry: a Qt application without a main window or a taskbar entry of its own,
// whose whole interface is the tray icon and its menu.
#include <QApplication>
#include <QTimer>

#include "app/Agent.h"
#include "app/AppIcon.h"
#include "app/FetchUrlCommand.h"
#include "app/OpenUrlCommand.h"
#include "ui/common/DesktopApplication.h"

int main(int argc, char** argv) {
    // A second process that only hands a claude: link on, and ends.
    if (qv::OpenUrlCommand::isRequested(argc, argv)) return qv::OpenUrlCommand::run(argc, argv);
    // The update check's helper: one download, and the process ends with what it loaded.
    if (qv::FetchUrlCommand::isRequested(argc, argv)) return qv::FetchUrlCommand::run(argc, argv);

    qv::DesktopApplication app(argc, argv);
    QApplication::setApplicationVersion(qv::Agent::version());
    // The agent's windows, the About tab among them, show its coloured icon.
    QApplication::setWindowIcon(qv::AppIcon::icon());

    qv::Agent agent;
    // The start-up sequence may show a modal alert, so it runs inside the loop, not before it.
    QTimer::singleShot(0, &app.qt(), [&agent] { agent.applicationDidFinishLaunching(); });
    // Leaving the loop ends the agent and nothing else: every Claude copy keeps running.
    QApplication::exec();
    return 0;
}
