#include "ui/common/DesktopApplication.h"

namespace qv {

DesktopApplication::PlatformChoice::PlatformChoice() {
    // Window tracking needs X11; on a Wayland session the program runs through XWayland.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

DesktopApplication::DesktopApplication(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("quillvesper"));
    // There is no main window: closing the Manage window or an alert must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace qv
