#pragma once

#include <string>

#include "core/manage/LaunchAtLogin.h"
#include "core/tags/WindowOverlayPosition.h"
#include "core/update/UpdateChecker.h"
#include "tests/support/FakeLoginItems.h"
#include "tests/support/FakeUpdatePorts.h"
#include "tests/support/FakeUserDefaults.h"
#include "tests/support/FakeWorkspace.h"

namespace qv::test {

// An update checker over fakes, whose fetches the test answers. Own version 1.2.9.
struct UpdateCheckerHarness {
    UpdateCheckerHarness() { resources.files["VERSION"] = "1.2.9\n"; }

    FakeUserDefaults defaults;
    FakeWallClock clock;
    FakeResources resources;
    FakeUrlLoader loader;
    FakeUserNotifications notifications;
    FakeWorkspace workspace;
    UpdateChecker checker{UpdateCheckerPorts{defaults, clock, resources, loader, notifications, workspace},
                          UpdateEndpoints{"https://example.org/VERSION", "https://example.org/releases/latest"}};
};

// What the Settings and About tabs work through, over fakes: the update checker, a login item
// and the tag style.
struct SettingsHarness : UpdateCheckerHarness {
    FakeLoginItems loginItems;
    LaunchAtLogin launchAtLogin{loginItems};
    WindowOverlayPosition tagStyle{defaults};
};

}  // namespace qv::test
