// A tag that something other than the agent moves, on a real X desktop: the agent reads back
// where the server holds each shown tag, hides one that another client moved away from its
// window (without putting it back again and again), and says so once in the Settings tab; a tag
// only the agent moves (its window moved, tiled or resized) stays where it was put, and shown.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

#include "core/claude/DesktopSession.h"
#include "core/tags/WindowOverlayManager.h"
#include "core/tags/WindowOverlayPosition.h"
#include "tests/ui/ManageWindowHarness.h"
#include "tests/ui/TagDesktopFixture.h"
#include "ui/manage/ManageWindowController.h"
#include "ui/manage/SettingsViewController.h"

namespace qv::test {
namespace {

class TagDisplacedDesktopTest : public TagDesktopTest {
protected:
    void SetUp() override {
        ManageWindowPorts manageWindowPorts = manage.ports();
        manageWindowPorts.desktop = &session;
        controller = std::make_unique<ManageWindowController>(manageWindowPorts);
        // As the agent wires them: the tags tell the session, the session tells the window.
        manager = WindowOverlayManager::create(WindowOverlayManagerPorts{
            ports, manage.appearance, [] {}, [this] { return infos; },
            [this](const std::vector<std::string>& names) {
                reports.push_back(names);
                session.setDisplacedTags(names);
            }});
    }
    void TearDown() override {
        manager.reset();
        controller->window().hide();
        processEvents();
        TagDesktopTest::TearDown();
    }

    // A running profile with a window of its own, its tag attached, shown and read back in place.
    WindowOverlay& run(const std::string& name, Pid pid, xcb_window_t window) {
        infos.push_back({{name, "/c/" + name, "/a/" + name}, true, pid});
        controller->update(infos);
        manager->updateWindowOverlays(infos);
        EXPECT_TRUE(waitFor([&] { return manager->windowOverlays().count(name) == 1; }, 5000))
            << "no tag for " << name;
        WindowOverlay& overlay = *manager->windowOverlays().at(name);
        expectShown(overlay, true, "after attach");
        expectTagAt(overlay, topRightChip(areaOf(window), name), "after attach");
        expectReadInPlace(overlay, "after attach");
        return overlay;
    }

    // Waits until the agent has read the tag back from the server where it last put it.
    void expectReadInPlace(WindowOverlay& overlay, const char* when) {
        const bool read = waitFor([&] { return overlay.confirmedFrame() == overlay.panel().frame(); });
        EXPECT_TRUE(read) << when << ": the tag was never read back where it was put";
        EXPECT_FALSE(overlay.isDisplaced()) << when;
    }

    QLabel& note() { return controller->settingsVC().desktopNote(); }

    void showSettings() {
        controller->show(ManageWindow::Tab::settings);
        // Drawn, for the screenshots.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->window()));
    }

    ManageWindowHarness manage;
    // An X11 session: every feature works, unless a tag is moved away.
    DesktopSession session{DesktopAbilities(SessionFacts{}), manage.harness.defaults, manage.harness.processes};
    std::unique_ptr<ManageWindowController> controller;
    std::vector<ProfileInfo> infos;
    std::shared_ptr<WindowOverlayManager> manager;
    std::vector<std::vector<std::string>> reports;
};

TEST_F(TagDisplacedDesktopTest, AnotherClientThatMovesATagAwayHasItHiddenForGoodAndTheSettingsTabSaysWhyOnce) {
    const xcb_window_t work = openWindow(claudePid, 200, 150, 640, 400);
    const xcb_window_t home = openWindow(otherPid, 300, 600, 500, 300);
    WindowOverlay& workTag = run("work", claudePid, work);
    WindowOverlay& homeTag = run("home", otherPid, home);
    showSettings();
    EXPECT_TRUE(note().isHidden()) << "a line before anything went wrong: " << note().text().toStdString();
    EXPECT_TRUE(reports.empty());

    // Any client may configure another's window: this one moves work's tag off its window.
    const xcb_window_t tag = tagWindow(workTag);
    const Box placed = *client.topLevelGeometry(tag);
    client.move(tag, placed.x - 150, placed.y + 200);

    ASSERT_TRUE(waitFor([&] { return workTag.isDisplaced(); }, 5000)) << "the move was never noticed";
    expectShown(workTag, false, "after another client moved it");
    ASSERT_TRUE(waitFor([&] { return note().isVisible(); })) << "no line in the Settings tab";
    EXPECT_EQ(note().text().toStdString(),
              "The window manager or another program moved the tag of work away from its window, so quillvesper "
              "hides it until work starts again.");
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{{"work"}}));
    // The other tag was not touched, and is still shown where it belongs.
    EXPECT_FALSE(homeTag.isDisplaced());
    expectShown(homeTag, true, "the other tag");
    screenshot("displaced-settings");

    // A later layout of the hidden tag (as at an activation) does not bring it back to be moved
    // again.
    manager->updateOverlayVisibility();
    EXPECT_FALSE(workTag.panel().isVisible()) << "the moved-away tag came back";
    processEvents();
    client.drain();
    EXPECT_FALSE(client.isViewable(tag)) << "the moved-away tag came back";
    EXPECT_EQ(reports.size(), 1u) << "the reason was told again";

    // When work stops, its tag goes, and the line with it.
    infos.erase(infos.begin());
    controller->update(infos);
    manager->updateWindowOverlays(infos);
    EXPECT_TRUE(waitFor([&] { return note().isHidden(); })) << "the line outlived the tag";
    EXPECT_EQ(reports.back(), std::vector<std::string>{});
}

TEST_F(TagDisplacedDesktopTest, QuickMovesOfTheWindowAreFollowedAndNeverTakenForAMoveOfTheTag) {
    const xcb_window_t work = openWindow(claudePid, 200, 150, 640, 400);
    WindowOverlay& tag = run("work", claudePid, work);

    // Moves two at a time, none waited for: the agent lays the tag out for the second while the
    // server still reports where the layout for the first put it.
    for (int step = 1; step <= 12; ++step) {
        client.move(work, 200 + 15 * step, 150 + 10 * step);
        if (step % 2 == 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The frame's corner, a border's width off the last place asked for.
    ASSERT_TRUE(waitFor([&] { return client.topLevelGeometry(work)->x > 200 + 15 * 12 - 20; }, 5000))
        << "the window was not moved; its frame is at " << describe(client.topLevelGeometry(work));
    expectTagAt(tag, topRightChip(areaOf(work), "work"), "after the moves");
    expectReadInPlace(tag, "after the moves");
    expectShown(tag, true, "after the moves");

    // Two layouts in one turn, a dot's and a chip's: the server's report of the dot comes when the
    // chip has been asked for already.
    const Rect chip = tag.panel().frame();
    WindowOverlayPosition(defaults).setStyle(WindowOverlayStyle::dot);
    tag.refreshVisibility();
    const Rect dot = tag.panel().frame();
    WindowOverlayPosition(defaults).setStyle(WindowOverlayStyle::chip);
    tag.refreshVisibility();
    EXPECT_NE(dot, chip);
    EXPECT_EQ(tag.panel().frame(), chip);
    expectReadInPlace(tag, "after two layouts in one turn");
    expectShown(tag, true, "after two layouts in one turn");
    EXPECT_TRUE(reports.empty()) << "a tag the agent moved was reported as moved by another";
}

TEST_F(TagDisplacedDesktopTest, OnATilingManagerTheTagStaysPlacedAndShownAsTheWindowIsTiledAnew) {
    const xcb_window_t work = openWindow(claudePid, 200, 150, 640, 400);
    WindowOverlay& tag = run("work", claudePid, work);
    const Box before = areaOf(work);

    // A second window takes half of the screen: the manager resizes the first one.
    openWindow(otherPid, 300, 420, 400, 300);
    ASSERT_TRUE(waitFor([&] { return areaOf(work).width < before.width; }, 5000)) << "the window was not tiled anew";
    expectTagAt(tag, topRightChip(areaOf(work), "work"), "after the tiling");
    expectReadInPlace(tag, "after the tiling");
    expectShown(tag, true, "after the tiling");
    showSettings();
    EXPECT_TRUE(note().isHidden()) << note().text().toStdString();
    EXPECT_TRUE(reports.empty());
    screenshot("tiled-tag");
}

}  // namespace
}  // namespace qv::test
