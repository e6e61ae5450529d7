#pragma once

#include <QApplication>

#include "core/claude/DesktopAbilities.h"

namespace qv {

// The Qt application every part of quillvesper runs in (the agent, and a command that needs
// a display), set up alike: on X11 wherever an X server answers, also on a Wayland session
// whatever QT_QPA_PLATFORM says (see SessionProbe), under the program's name, and kept running
// when its last window closes.
class DesktopApplication {
public:
    DesktopApplication(int& argc, char** argv);
    // With the session as read already.
    DesktopApplication(int& argc, char** argv, const SessionFacts& session);
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

    QApplication& qt() { return application_; }
    // What the session offered before Qt started.
    const SessionFacts& session() const { return platform_.session; }

private:
    // Reads the session and chooses the platform plug-in; a member so that it runs before the
    // application exists.
    struct PlatformChoice {
        explicit PlatformChoice(const SessionFacts& facts);
        SessionFacts session;
    };

    PlatformChoice platform_;
    QApplication application_;
};

}  // namespace qv
