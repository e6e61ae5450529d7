#pragma once

#include <chrono>

#include "core/tags/RectMath.h"
#include "core/tags/WindowOverlay.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeButtonLayout.h"
#include "tests/support/FakeTagPanel.h"
#include "tests/support/FakeUserDefaults.h"
#include "tests/support/FakeWindowServer.h"
#include "tests/support/VirtualMainQueue.h"

namespace qv::test {

using namespace std::chrono_literals;

// One 1440 x 900 display with a 25-point menu bar, a Claude process with a
// 1000 x 600 window at (200, 150) from the top-left, and the tag ports.
struct OverlayFixture {
    static constexpr Pid claudePid = 500;
    static constexpr Pid agentPid = 42;

    FakeAccessibility accessibility;
    FakeWindowServer server;
    FakeTagPanelFactory panels;
    FakeTextMeasurer text;
    FakeUserDefaults defaults;
    VirtualMainQueue mainQueue;
    FakeButtonLayout buttonLayout;
    WindowOverlayPorts ports{accessibility, server, server, panels, text, defaults, mainQueue, buttonLayout, agentPid};

    OverlayFixture() {
        server.screenList = {{makeRect(0, 0, 1440, 900), makeRect(0, 0, 1440, 875)}};
        server.main = server.screenList.front();
        text.widths["work"] = 46;  // a 60-point chip
    }

    WindowRef addClaudeWindow(Pid pid = claudePid, Point position = {200, 150}, Size size = {1000, 600},
                              WindowFraming framing = {}) {
        const WindowRef ref = accessibility.addWindow(pid, FakeWindow{position, size, false, 0, framing});
        server.windowList->push_back({pid, Rect{position, size}, 0, framing.ownMargin.value_or(Insets{})});
        return ref;
    }
    // Moves the window as the window system would, keeping the window list in step.
    void moveWindow(WindowRef ref, Point to, Pid pid = claudePid) {
        accessibility.window(ref).position = to;
        for (auto& entry : *server.windowList)
            if (entry.ownerPid == pid) entry.bounds->origin = to;
        accessibility.emit(ref, WindowEvent::moved);
    }
    // The window in screen coordinates.
    Rect screenFrame(WindowRef ref) {
        const auto& w = accessibility.window(ref);
        return makeRect(w.position.x, 900 - w.position.y - w.size.height, w.size.width, w.size.height);
    }
};

}  // namespace qv::test
