/*
 * Finds out which display the session offers, then sets Qt's platform and words the messages from
 * that. The functions taking the facts look at xDisplay first, so an answering X server outweighs
 * anything Wayland. read() has to run before choosePlatform(), which overwrites the
 * QT_QPA_PLATFORM value that read() records, and both before the QApplication is made, since Qt
 * picks its platform then.
 */
#include "ui/common/SessionProbe.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace qv::SessionProbe {

namespace {

bool xServerAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    // A null name makes xcb use DISPLAY. xcb_connect reports failure through an error state on the
    // connection it returns, not through null, so a failed connection is disconnected too.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

}  // namespace

SessionFacts read() {
    SessionFacts facts;
    facts.waylandSession =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    facts.xDisplay = xServerAnswers();
    facts.waylandPlatformRequested = qgetenv("QT_QPA_PLATFORM").startsWith("wayland");
    // Narrower than waylandSession, which XDG_SESSION_TYPE alone can set: noDisplayReason() counts
    // only a named Wayland display as something to show windows on.
    facts.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return facts;
}

void choosePlatform(const SessionFacts& facts) {
    if (facts.xDisplay) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return;
    }
    // Qt's Wayland platform where it is installed, else no display at all: the tray item and
    // its menu go over D-Bus either way.
    if (facts.waylandSession) qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
    else qputenv("QT_QPA_PLATFORM", "offscreen");
}

void warnOfLimits(const SessionFacts& facts) {
    if (facts.xDisplay) {
        if (facts.waylandPlatformRequested)
            qWarning("quillvesper: runs through XWayland although QT_QPA_PLATFORM asks for Wayland: "
                     "its window tags and window focusing need X11");
        return;
    }
    qWarning("quillvesper: no X server answers (DISPLAY is %s): window tags and window focusing are off; "
             "the menu, profiles and links work",
             qEnvironmentVariableIsEmpty("DISPLAY") ? "not set" : "unreachable");
}

std::optional<std::string> noDisplayReason(const SessionFacts& facts) {
    if (facts.xDisplay || facts.waylandDisplay) return std::nullopt;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return "there is no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start quillvesper in a desktop "
               "session.";
    return "there is no display: the X server of DISPLAY=" + qEnvironmentVariable("DISPLAY").toStdString() +
           " does not answer, and WAYLAND_DISPLAY is not set.";
}

}  // namespace qv::SessionProbe
