/*
 * Tests whether an X server accepts a connection, gathers that and the Wayland variables as facts,
 * then writes QT_QPA_PLATFORM from them. Qt reads that variable while its application object is
 * built, so both steps have to come before that.
 */
#include "ui/common/SessionProbe.h"

#include <QByteArray>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace qv::SessionProbe {

namespace {

bool xServerAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    // xcb_connect returns an object even on failure, never null, so the error is asked for
    // separately and the disconnect is due in both cases.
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
    // Narrower than waylandSession: XDG_SESSION_TYPE=wayland without WAYLAND_DISPLAY sets that one
    // and leaves this false.
    facts.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return facts;
}

void choosePlatform(const SessionFacts& facts) {
    if (facts.xDisplay) {
        if (facts.waylandPlatformRequested)
            qWarning("quillvesper: runs through XWayland although QT_QPA_PLATFORM asks for Wayland: "
                     "its window tags and window focusing need X11");
        qputenv("QT_QPA_PLATFORM", "xcb");
        return;
    }
    qWarning("quillvesper: no X server answers (DISPLAY is %s): window tags and window focusing are off; "
             "the menu, profiles and links work",
             qEnvironmentVariableIsEmpty("DISPLAY") ? "not set" : "unreachable");
    // Qt's Wayland platform where it is installed, else no display at all: the tray item and
    // its menu go over D-Bus either way.
    if (facts.waylandSession) qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
    else qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace qv::SessionProbe
