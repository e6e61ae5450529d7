#pragma once

#include <QApplication>

namespace qv {

// The Qt application every part of quillvesper runs in (the agent, and a command that needs
// a display), set up alike: on X11, also on a Wayland session, under the program's name, and
// kept running when its last window closes.
class DesktopApplication {
public:
    DesktopApplication(int& argc, char** argv);
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

    QApplication& qt() { return application_; }

private:
    // Chooses the platform plug-in; a member so that it runs before the application exists.
    struct PlatformChoice {
        PlatformChoice();
    };

    PlatformChoice platform_;
    QApplication application_;
};

}  // namespace qv
