#pragma once

#include <QCoreApplication>

#include "core/tags/WindowOverlay.h"
#include "linux/system/QtMainQueue.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/X11Screens.h"
#include "linux/x11/X11WindowList.h"
#include "linux/x11/XcbConnection.h"
#include "tests/support/FakeButtonLayout.h"
#include "tests/support/FakeUserDefaults.h"
#include "ui/tags/QtTagPanel.h"
#include "ui/tags/QtTextMeasurer.h"

namespace qv::test {

// The real backends of the window tags, wired as the agent wires them, on the display of
// $DISPLAY; only the settings are kept in memory. Needs a QApplication.
struct X11TagBackends {
    XcbConnection x11;
    X11Screens screens{x11};
    X11Accessibility accessibility{x11, [this] { return screens.primaryRootFrame().origin; }};
    X11WindowList windowList{x11, screens};
    QtTextMeasurer text;
    QtTagPanelFactory panels{[this] { return screens.primaryRootFrame(); }};
    FakeUserDefaults defaults;
    QtMainQueue mainQueue;
    // The default layout (buttons at the right), whatever the host's desktop says.
    FakeButtonLayout buttonLayout;
    WindowOverlayPorts ports{accessibility, windowList, screens, panels, text, defaults, mainQueue, buttonLayout,
                             static_cast<Pid>(QCoreApplication::applicationPid())};
};

}  // namespace qv::test
