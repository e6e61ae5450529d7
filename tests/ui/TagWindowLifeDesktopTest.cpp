// Window tags kept current by the window system's own events on a real X desktop: a tag
// that comes back when what covered it moves away, a window withdrawn and shown again, a
// copy that closes its window and opens another, and the tags rebuilt after style changes.
#include <QApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include "core/tags/WindowOverlayManager.h"
#include "core/tags/WindowOverlayPosition.h"
#include "tests/ui/TagDesktopFixture.h"
#include "ui/common/QtAppearance.h"

namespace qv::test {
namespace {

class TagWindowLifeDesktopTest : public TagDesktopTest {
protected:
    QtAppearance appearance;
    std::vector<ProfileInfo> infos{{{"work", "/c/work", "/a/work"}, true, claudePid}};
    std::shared_ptr<WindowOverlayManager> manager = WindowOverlayManager::create(
        WindowOverlayManagerPorts{ports, appearance, [] {}, [this] { return infos; }});

    // The manager's tag for "work" once it is shown, else none.
    WindowOverlay* shownTag() {
        WindowOverlay* tag = nullptr;
        waitFor([&] {
            const auto it = manager->windowOverlays().find("work");
            tag = it == manager->windowOverlays().end() ? nullptr : it->second.get();
            return tag && tag->panel().isVisible() && client.isViewable(tagWindow(*tag));
        });
        return tag;
    }

    static QString id(xcb_window_t window) { return QString::number(window); }
};

TEST_F(TagWindowLifeDesktopTest, ACoveredTagComesBackWhenTheCoveringWindowMovesAwayWithoutAnyActivation) {
    auto [window, overlay] = taggedWindow();
    ASSERT_TRUE(overlay);
    const Box tag = topRightChip(areaOf(window), "work");

    const xcb_window_t cover = openWindow(otherPid, tag.x + tag.width - 10, tag.y - 120, 200, 130);
    expectShown(*overlay, false, "covered");

    // Moved off the tag, behind nothing new, with the focus where it was: only the window
    // list's own events can tell the tag. The focus is settled first: a manager may give a new
    // window the focus a moment after it is shown.
    client.activate(cover);
    ASSERT_TRUE(waitFor([&] { return client.activeWindow() == cover; })) << "the cover did not become active";
    const xcb_window_t active = cover;
    client.move(cover, 900, 500);
    expectShown(*overlay, true, "uncovered");
    EXPECT_EQ(client.activeWindow(), active);
}

TEST_F(TagWindowLifeDesktopTest, AWithdrawnWindowLosesItsTagAndMappedAgainGetsAFreshOneThatFollowsIt) {
    const xcb_window_t window = openWindow(claudePid, 200, 150, 640, 400);
    manager->updateWindowOverlays(infos);
    WindowOverlay* first = shownTag();
    ASSERT_TRUE(first) << "no tag at the start";
    const xcb_window_t firstTag = tagWindow(*first);

    // As an Electron program hides to the tray: the window is withdrawn, not destroyed.
    xdotool({"windowunmap", id(window)});
    ASSERT_TRUE(waitFor([&] { return manager->windowOverlays().count("work") == 0; }))
        << "the tag of a withdrawn window is kept";
    EXPECT_FALSE(client.isViewable(firstTag));

    xdotool({"windowmap", id(window)});
    WindowOverlay* again = shownTag();
    ASSERT_TRUE(again) << "no tag for the window mapped again";
    EXPECT_EQ(again->window(), WindowRef{window});
    expectTagAt(*again, topRightChip(areaOf(window), "work"), "mapped again");

    client.move(window, 320, 260);
    ASSERT_TRUE(waitFor([&] { return client.topLevelGeometry(window).value_or(Box{}).y > 240; }));
    expectTagAt(*again, topRightChip(areaOf(window), "work"), "after a move");
}

TEST_F(TagWindowLifeDesktopTest, ACopyThatClosesItsLastWindowAndOpensAnotherGetsItsTagOnTheNewOne) {
    const xcb_window_t window = openWindow(claudePid, 200, 150, 640, 400);
    manager->updateWindowOverlays(infos);
    ASSERT_TRUE(shownTag()) << "no tag at the start";

    client.destroy(window);
    ASSERT_TRUE(waitFor([&] { return manager->windowOverlays().count("work") == 0; }))
        << "the tag of a closed window is kept";

    const xcb_window_t next = openWindow(claudePid, 120, 100, 500, 300);
    WindowOverlay* tag = shownTag();
    ASSERT_TRUE(tag) << "no tag on the new window";
    EXPECT_EQ(tag->window(), WindowRef{next});
    expectTagAt(*tag, topRightChip(areaOf(next), "work"), "on the new window");
}

TEST_F(TagWindowLifeDesktopTest, TagsRebuiltAfterTwoStyleSwitchesNeverShowInATaskBarNorAskForAttention) {
    openWindow(claudePid, 200, 150, 640, 400);
    manager->updateWindowOverlays(infos);
    ASSERT_TRUE(shownTag());
    // The style is switched in the agent's own settings window, which has the focus meanwhile.
    QWidget settings;
    settings.setGeometry(500, 420, 300, 200);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(waitFor([&] { return client.activeWindow() == static_cast<xcb_window_t>(settings.winId()); }, 5000))
        << "the settings window did not take the focus";
    const auto rebuild = [&](WindowOverlayStyle style) {
        WindowOverlayPosition(defaults).setStyle(style);
        manager->removeAllWindowOverlays();
        manager->updateWindowOverlays(infos);
    };
    for (int round = 0; round < 2; ++round) {
        rebuild(WindowOverlayStyle::dot);
        ASSERT_TRUE(shownTag()) << "no dot in round " << round;
        rebuild(WindowOverlayStyle::chip);
        ASSERT_TRUE(shownTag()) << "no chip in round " << round;
    }
    WindowOverlay* tag = shownTag();
    ASSERT_TRUE(tag);
    const xcb_window_t window = tagWindow(*tag);
    client.drain();
    // A task bar lists what the manager lists and does not skip.
    const auto listed = client.clientList();
    const auto state = client.property(window, "_NET_WM_STATE");
    const bool inList = std::find(listed.begin(), listed.end(), window) != listed.end();
    const bool skipsTaskBar = std::find(state.begin(), state.end(), x11.ewmh()._NET_WM_STATE_SKIP_TASKBAR) !=
                              state.end();
    EXPECT_TRUE(!inList || skipsTaskBar) << "the tag has a task-bar entry";
    EXPECT_EQ(std::find(state.begin(), state.end(), x11.ewmh()._NET_WM_STATE_DEMANDS_ATTENTION), state.end())
        << "the tag asks for attention";
}

}  // namespace
}  // namespace qv::test
