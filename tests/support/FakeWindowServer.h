#pragma once

#include <optional>
#include <vector>

#include "platform/Screens.h"
#include "platform/WindowList.h"

namespace qv::test {

// The on-screen window list and the screens, as plain data a test sets.
class FakeWindowServer : public WindowList, public Screens {
public:
    std::optional<std::vector<WindowListEntry>> onScreenWindows() override {
        ++windowListReads;
        return windowList;
    }
    std::vector<ScreenInfo> screens() override { return screenList; }
    std::optional<ScreenInfo> mainScreen() override { return main; }

    std::optional<std::vector<WindowListEntry>> windowList = std::vector<WindowListEntry>{};
    std::vector<ScreenInfo> screenList;
    std::optional<ScreenInfo> main;
    int windowListReads = 0;
};

}  // namespace qv::test
