#pragma once

#include <string>

#include "core/claude/ClaudeControl.h"
#include "core/links/LinkDispatcher.h"
#include "core/profiles/ProfileStore.h"
#include "linux/process/PosixSpawnTaskLauncher.h"
#include "linux/process/ProcFsProcessTable.h"
#include "linux/system/JsonUserDefaults.h"
#include "linux/system/PosixFiles.h"
#include "linux/system/QtMainQueue.h"
#include "linux/system/SteadyClock.h"
#include "linux/system/SystemHomeDirectory.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/X11Workspace.h"
#include "linux/x11/XcbConnection.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/common/QtAppearance.h"
#include "ui/common/QtApplication.h"
#include "ui/dialogs/QtOpenPanel.h"
#include "ui/dialogs/QtProfileChooser.h"

namespace qv {

// What `--open-url` needs when no agent runs: the backends and services a link is decided
// and handed over with, and no tray. It has seen no activation, so with several copies
// running the user always picks. Needs a QApplication.
class StandaloneLinkOpener {
public:
    StandaloneLinkOpener();
    StandaloneLinkOpener(const StandaloneLinkOpener&) = delete;
    StandaloneLinkOpener& operator=(const StandaloneLinkOpener&) = delete;

    LinkResult open(const std::string& link) { return dispatcher_.open(link); }

private:
    XcbConnection x11_;
    SystemHomeDirectory home_;
    PosixFiles files_;
    JsonUserDefaults defaults_;
    QtMainQueue mainQueue_;
    ProcFsProcessTable processes_;
    PosixSpawnTaskLauncher launcher_;
    X11Workspace workspace_;
    X11Accessibility accessibility_;
    QtApplication application_;
    QtAlertPresenter alerts_;
    QtOpenPanel openPanel_;
    QtAppearance appearance_;
    SteadyClock clock_;
    QtProfileChooser chooser_;
    ProfileStore profileStore_;
    ClaudeControl claude_;
    LinkDispatcher dispatcher_;
};

}  // namespace qv
