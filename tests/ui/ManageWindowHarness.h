#pragma once

#include "core/profiles/ProfileStore.h"
#include "tests/support/ClaudeControlHarness.h"
#include "tests/support/FakeStatusItem.h"
#include "tests/support/SettingsHarness.h"
#include "tests/support/SystemFiles.h"
#include "ui/manage/ManageWindowPorts.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/dialogs/QtOpenPanel.h"

namespace qv::test {

// Everything the Manage window works through: fakes, and the real alert and open-panel
// presenters answered through their test hooks.
struct ManageWindowHarness {
    ManageWindowPorts ports() {
        return ManageWindowPorts{store,     harness.claude,         harness.workspace, harness.mainQueue,
                                 appearance, alerts,                openPanel,         settings.launchAtLogin,
                                 settings.checker, settings.tagStyle, "https://example.org/quillvesper"};
    }

    ClaudeControlHarness harness;
    ProfileStore& store = harness.store;
    FakeAppearance appearance;
    QtAlertPresenter alerts;
    QtOpenPanel openPanel;
    SettingsHarness settings;
};

}  // namespace qv::test
