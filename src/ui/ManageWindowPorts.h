#pragma once

namespace qv {

class Appearance;
class ClaudeControl;
class MainQueue;
class ProfileStore;
class QtAlertPresenter;
class QtOpenPanel;
class Workspace;

// What the Manage window works through.
struct ManageWindowPorts {
    ProfileStore& store;
    ClaudeControl& claude;
    Workspace& workspace;
    MainQueue& mainQueue;
    const Appearance& appearance;
    // Sheets on the window: the removal confirmation and the directory choosers.
    QtAlertPresenter& alerts;
    QtOpenPanel& openPanel;
};

}  // namespace qv
