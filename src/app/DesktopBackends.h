#pragma once

#include "core/claude/ClaudeControl.h"
#include "linux/process/PosixSpawnTaskLauncher.h"
#include "linux/process/ProcFsProcessTable.h"
#include "linux/system/JsonUserDefaults.h"
#include "linux/system/PosixFiles.h"
#include "linux/system/QtMainQueue.h"
#include "linux/system/SteadyClock.h"
#include "linux/system/SystemHomeDirectory.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/X11Screens.h"
#include "linux/x11/X11Workspace.h"
#include "linux/x11/XcbConnection.h"
#include "ui/common/QtAppearance.h"
#include "ui/common/QtApplication.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/dialogs/QtOpenPanel.h"
#include "ui/dialogs/QtProfileChooser.h"

namespace qv {

// The desktop's backends that deciding about, starting, focusing and quitting Claude needs:
// the agent's, and a command's that runs without the agent. Needs a DesktopApplication.
//
// Members are built in the order they are declared and go in reverse. Each is declared
// after every member it holds a reference to, so none outlives what it uses.
struct DesktopBackends {
    DesktopBackends();
    DesktopBackends(const DesktopBackends&) = delete;
    DesktopBackends& operator=(const DesktopBackends&) = delete;

    // Those that stand alone.
    XcbConnection x11;
    SystemHomeDirectory home;
    PosixFiles files;
    QtMainQueue mainQueue;
    ProcFsProcessTable processes;
    PosixSpawnTaskLauncher launcher;
    QtApplication application;
    QtAlertPresenter alerts;
    QtOpenPanel openPanel;
    QtAppearance appearance;
    SteadyClock clock;
    QtProfileChooser chooser;

    // Those over others.
    JsonUserDefaults defaults;      // under the home
    X11Workspace workspace;         // the connection, the launcher
    X11Screens screens;             // the connection
    X11Accessibility accessibility;  // the connection; window positions from the primary screen's origin

    // What ClaudeControl is built on: every member above it names.
    ClaudeControlPorts claudePorts;
};

}  // namespace qv
