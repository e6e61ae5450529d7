#include "ui/common/DesktopApplication.h"

#include "ui/common/SessionProbe.h"

namespace qv {

DesktopApplication::PlatformChoice::PlatformChoice(const SessionFacts& facts) : session(facts) {
    SessionProbe::choosePlatform(session);
}

DesktopApplication::DesktopApplication(int& argc, char** argv) : DesktopApplication(argc, argv, SessionProbe::read()) {}

DesktopApplication::DesktopApplication(int& argc, char** argv, const SessionFacts& session)
    : platform_(session), application_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("quillvesper"));
    // There is no main window: closing the Manage window or an alert must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace qv
