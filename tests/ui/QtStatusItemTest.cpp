/*
 * Checks a tray icon and its menu by building real Qt widgets and reading back what they show. The
 * fixture puts a small panel under the pointer, makes a status item whose tray and retry times are
 * faked through its options, and fills its menu from the sample menu's descriptions. Tests then
 * open the menu through the item, send mouse and key events to the QMenu, and compare the reported
 * items with the descriptions. Image tests sample pixels of the tray icon. Two tests outside the
 * fixture build their own item, to control whether a tray is there at construction.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "core/menubar/MenuBarIcon.h"
#include "core/profiles/ProfileColor.h"
#include "tests/ui/SampleMenu.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/ImagePainter.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/tray/QtStatusItem.h"
#include "ui/tray/TrayImage.h"

namespace qv::test {
namespace {

class QtStatusItemTest : public ::testing::Test {
protected:
    // Called from the initializer of statusItem, so it runs while the fixture is still being
    // built. The tray lambda captures this and reads trayPresent when the item asks, not when the
    // options are made.
    QtStatusItem::Options options() {
        QtStatusItem::Options result;
        result.trayAvailable = [this] { return trayPresent; };
        result.statusNotifierHost = [] { return false; };
        // A few milliseconds instead of a desktop-like wait, so that looking for a tray again
        // would not slow a test down.
        result.firstRetry = std::chrono::milliseconds(5);
        result.longestRetry = std::chrono::milliseconds(20);
        return result;
    }

    void fill() {
        // Several tests run this on each opening. Without the removal a second run would append to
        // the first one's items and leave sixteen instead of eight.
        statusItem.menu().removeAllItems();
        for (const auto& entry : sampleMenu()) statusItem.menu().addItem(entry);
    }

    // Looks at one level only: an item of a submenu is found by passing that submenu. The text
    // must match exactly, so the running profile needs its two spaces and arrow. Gives null when
    // no item matches.
    QAction* action(const QString& title, QMenu* in = nullptr) {
        for (QAction* candidate : (in ? in : &statusItem.qmenu())->actions())
            if (candidate->text() == title) return candidate;
        return nullptr;
    }

    // Clicks the item in the open menu.
    void click(const QString& title, Qt::KeyboardModifiers modifiers = {}) {
        QAction* target = action(title);
        // A failed ASSERT returns from this helper but not from the test that called it, so
        // callers still have to check what was reported.
        ASSERT_TRUE(target);
        QMenu& menu = statusItem.qmenu();
        // The click goes to the menu widget at the middle of the item's row, so the menu's own
        // mouse handling picks the action. Calling trigger() would bypass it and lose the
        // modifiers.
        QTest::mouseClick(&menu, Qt::LeftButton, modifiers, menu.actionGeometry(target).center());
    }

    // The pointer rests on the panel where the person clicked the icon before the menu opens,
    // as it does on a desktop. A menu takes a press for a click only once the pointer has moved
    // away from where it was when the menu opened (Qt 6.8 closes it otherwise); with no pointer
    // event ever seen by the window system layer, that position is unknown and no press counts.
    void SetUp() override {
        // The panel covers 20 to 40 on both axes, so the pointer at its local (10, 10) rests at
        // (30, 30) on the screen. The tests open menus at (40, 40), away from that point.
        panel.setGeometry(QRect(QPoint(20, 20), QSize(20, 20)));
        panel.show();
        // windowHandle() is null until the widget has a native window, so the move below has to
        // follow show() and the wait. If this fails, GoogleTest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseMove(panel.windowHandle(), QPoint(10, 10));
    }

    // Closes a menu that a test left open while the item that owns it still exists, since members
    // are destroyed after TearDown.
    void TearDown() override { statusItem.qmenu().hide(); }

    QWidget panel{nullptr, Qt::Tool | Qt::FramelessWindowHint};

    // Has to stay above statusItem: members are initialized in the order of their declaration, and
    // the item's options read this flag and its constructor takes alerts.
    bool trayPresent = true;
    QtAlertPresenter alerts;
    QtStatusItem statusItem{alerts, options()};
    // Filled by the action handlers that the tests install, in the order of the choices.
    std::vector<MenuItem> chosen;
};

TEST_F(QtStatusItemTest, BuildsTheMenuFromItemDescriptions) {
    fill();
    QMenu& menu = statusItem.qmenu();
    EXPECT_TRUE(menu.toolTipsVisible());
    const QList<QAction*> actions = menu.actions();
    // Header, separator, running, stopped, separator, manage, close, quit: positions 0 to 7, which
    // the indexes below rely on. Asserted, since a shorter list would make them read past the end.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_TRUE(actions[1]->isSeparator());

    EXPECT_FALSE(actions[0]->isEnabled()) << "the header";
    EXPECT_EQ(actions[0]->text(), QStringLiteral("1 profile running"));

    QAction* running = actions[2];
    EXPECT_TRUE(running->isCheckable() && running->isChecked());
    // QAction::trigger() flips a checkable action, so the mark would be gone here if the item did
    // not put it back.
    running->trigger();  // the menu is kept while its items stay the same: the mark stays too
    EXPECT_TRUE(running->isChecked());
    // The action carries the representedObject of its description, which differs from the visible
    // title with its arrow.
    EXPECT_EQ(running->data().toString(), QStringLiteral("default"));
    EXPECT_EQ(running->toolTip(), QStringLiteral("Running \u2014 click to focus"));
    EXPECT_FALSE(running->icon().isNull());
    EXPECT_TRUE(running->shortcut().isEmpty());

    QAction* stopped = actions[3];
    EXPECT_FALSE(stopped->isChecked());
    EXPECT_EQ(stopped->data().toString(), QStringLiteral("work"));
    // The faded dot, in the profile's own colour.
    const QImage dot = stopped->icon().pixmap(QSize(10, 10)).toImage();
    EXPECT_TRUE(sameColor(dot.pixelColor(5, 5),
                          ImagePainter::toQColor(ProfileColor::dotImage("work", true, false).color)));

    // The description holds only the key "," and a flag set to true; the result shows that the
    // flag becomes Ctrl. The lower-case "q" of the last item reads back as Ctrl+Q in the same way.
    EXPECT_EQ(actions[5]->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+,"));
    // Qt can leave shortcuts out of context menus depending on platform and style, so the action
    // has to ask for them to be shown.
    EXPECT_TRUE(actions[5]->isShortcutVisibleInContextMenu());
    EXPECT_EQ(actions[7]->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Q"));

    QMenu* submenu = actions[6]->menu();
    ASSERT_TRUE(submenu);
    EXPECT_TRUE(actions[6]->isEnabled());
    ASSERT_EQ(submenu->actions().size(), 1);
    EXPECT_EQ(submenu->actions()[0]->text(), QStringLiteral("default"));
    EXPECT_TRUE(submenu->toolTipsVisible());

    // The actions copied above may be gone after this, so the menu is asked for a new list and the
    // old pointers are not used again.
    statusItem.menu().removeAllItems();
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(QtStatusItemTest, NamesShowAsWrittenInTheMenuAndItsSubmenu) {
    // Added to the menu after the loop, once its submenu is complete. That makes it the last
    // action, and profile i of the menu matches entry i of the submenu.
    MenuItem close = item("Close Profile");
    std::vector<MenuItem> closeItems;
    for (const QString& name : namesWithAmpersands()) {
        MenuItem profile = item(name.toStdString(), MenuAction::pick);
        profile.representedObject = name.toStdString();
        statusItem.menu().addItem(profile);
        closeItems.push_back(item(name.toStdString(), MenuAction::closeProfile));
    }
    close.submenu = closeItems;
    statusItem.menu().addItem(close);

    const QList<QAction*> actions = statusItem.qmenu().actions();
    const QList<QAction*> submenu = actions.back()->menu()->actions();
    for (qsizetype i = 0; i < namesWithAmpersands().size(); ++i) {
        const QString& name = namesWithAmpersands()[i];
        // Qt takes a single ampersand in an action's text as the mark of a mnemonic and does not
        // show it. The text is therefore compared as displayed, while the data must hold the name
        // unchanged.
        EXPECT_EQ(shownWithoutMnemonic(actions[i]->text()), name) << "in the menu";
        EXPECT_EQ(actions[i]->data().toString(), name);
        EXPECT_EQ(shownWithoutMnemonic(submenu[i]->text()), name) << "in the submenu";
    }
}

TEST_F(QtStatusItemTest, ARunningProfileShowsATickBesideItsDot) {
    fill();
    QMenu& menu = statusItem.qmenu();
    // The menu is never opened here, so it is given its size first; the rows and the grabbed
    // picture then share one layout.
    menu.adjustSize();
    const QImage shown = menu.grab().toImage();
    // Dark (text-coloured) pixels in the trailing third of an item's row: the tick.
    const auto tickPixels = [&](const QString& title) {
        // For a row 150 pixels wide the scan starts 100 pixels from its left edge, which keeps the
        // profile's dot and the title's start out of the count. QRect's right() and bottom() are
        // the last pixels inside, hence the <= in both loops.
        const QRect row = menu.actionGeometry(action(title));
        int dark = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left() + row.width() * 2 / 3; x <= row.right(); ++x)
                if (shown.pixelColor(x, y).lightness() < 100) ++dark;
        return dark;
    };
    // More than 5 rather than an exact number, because the shape of the tick depends on the style.
    // The unchecked row must have no dark pixel there at all.
    EXPECT_GT(tickPixels(QStringLiteral("default  \u21C6")), 5);
    EXPECT_EQ(tickPixels(QStringLiteral("work")), 0);
}

TEST_F(QtStatusItemTest, OpeningRebuildsTheMenuFirst) {
    int updates = 0;
    statusItem.setMenuNeedsUpdate([&] {
        ++updates;
        fill();
    });
    statusItem.openMenu(QPoint(40, 40));
    // Both the count and the eight items are there as soon as openMenu() returns, so the callback
    // ran before the menu was shown.
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(statusItem.qmenu().isVisible());
    EXPECT_EQ(statusItem.qmenu().actions().size(), 8);
    statusItem.openMenu(QPoint(40, 40));
    EXPECT_EQ(updates, 1) << "already open";
}

// The icon shows before the agent has set up what its menu holds: a click that comes
// before then opens the menu once it can be made, with its contents; two clicks cancel out.
TEST_F(QtStatusItemTest, AClickBeforeTheMenuCanBeMadeOpensItOnceItCan) {
    // No update callback is set yet, so the item can only remember the request.
    statusItem.toggleMenu(QPoint(40, 40));
    EXPECT_FALSE(statusItem.qmenu().isVisible()) << "opened empty";
    int updates = 0;
    statusItem.setMenuNeedsUpdate([&] {
        ++updates;
        fill();
    });
    // Setting the callback is enough to run it and open the menu; no further click or event loop
    // turn comes between.
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(statusItem.qmenu().isVisible());
    EXPECT_EQ(statusItem.qmenu().actions().size(), 8);
    statusItem.qmenu().hide();

    // A new item, because the fixture's one already has its callback. The count staying at 1 shows
    // that a request taken back does not even build the menu.
    QtStatusItem early{alerts, options()};
    early.toggleMenu(QPoint(40, 40));
    early.toggleMenu(QPoint(40, 40));
    early.setMenuNeedsUpdate([&] { ++updates; });
    EXPECT_FALSE(early.qmenu().isVisible()) << "the second click took the first back";
    EXPECT_EQ(updates, 1);
}

TEST_F(QtStatusItemTest, AClickReportsTheItemWithTheShiftStateOfThatClick) {
    statusItem.setMenuNeedsUpdate([&] { fill(); });
    // Runs parallel to chosen: entry i is the Shift state reported with choice i.
    std::vector<bool> alongside;
    statusItem.setActionHandler([&](const MenuItem& chosenItem, bool shift) {
        chosen.push_back(chosenItem);
        alongside.push_back(shift);
    });

    statusItem.openMenu(QPoint(40, 40));
    click(QStringLiteral("work"), Qt::ShiftModifier);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].representedObject, "work");
    EXPECT_EQ(chosen[0].action, MenuAction::pick);

    // Choosing an item closed the menu, so it is opened again. The plain click after a Shift-click
    // shows that the modifier is not carried over.
    statusItem.openMenu(QPoint(40, 40));
    click(QStringLiteral("work"));
    ASSERT_EQ(chosen.size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(alongside, (std::vector<bool>{true, false}));
}

TEST_F(QtStatusItemTest, ItemsWithoutAnActionReportNothing) {
    statusItem.setMenuNeedsUpdate([&] { fill(); });
    statusItem.setActionHandler([&](const MenuItem& chosenItem, bool) { chosen.push_back(chosenItem); });
    statusItem.openMenu(QPoint(40, 40));
    // A disabled item ignores clicks, which would let the test pass without reaching the handler.
    // It has to be enabled after opening, since opening rebuilds the actions from their
    // descriptions.
    action(QStringLiteral("1 profile running"))->setEnabled(true);
    click(QStringLiteral("1 profile running"));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(QtStatusItemTest, KeyEquivalentsWorkWhileTheMenuIsOpen) {
    statusItem.setMenuNeedsUpdate([&] { fill(); });
    statusItem.setActionHandler([&](const MenuItem& chosenItem, bool) { chosen.push_back(chosenItem); });

    statusItem.openMenu(QPoint(40, 40));
    ASSERT_TRUE(waitFor([&] { return statusItem.qmenu().isVisible(); }));
    // Sent to the menu itself, as the open pop-up is what receives keys on a desktop.
    QTest::keyClick(&statusItem.qmenu(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].action, MenuAction::quitSelf);
    EXPECT_FALSE(statusItem.qmenu().isVisible());

    statusItem.openMenu(QPoint(40, 40));
    QTest::keyClick(&statusItem.qmenu(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].action, MenuAction::openManageWindow);

    // A key that belongs to no item leaves the count at 2, so the two choices above came from
    // their own keys and not from just any Ctrl combination.
    statusItem.openMenu(QPoint(40, 40));
    QTest::keyClick(&statusItem.qmenu(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(chosen.size(), 2u) << "no item has Ctrl+W";
}

TEST_F(QtStatusItemTest, TitleDotsAreDrawnIntoTheTrayImage) {
    statusItem.setImage(MenuBarIcon::image());
    const Color work{0.0, 0.55, 0.2, 1};
    const Color home{0.55, 0.0, 0.4, 1};
    const std::vector<TitleRun> title{{"\u25CF", work}, {"\u25CF", home}};
    statusItem.setTitle(title);
    statusItem.setToolTip(std::string("work, home"));

    const int edge = 64;
    const QImage image = statusItem.trayIcon()->icon().pixmap(QSize(edge, edge)).toImage();
    // The sample points below are computed for a 64-pixel edge, and an icon may return a smaller
    // pixmap than asked for.
    ASSERT_EQ(image.width(), edge);
    // Dot 0 of 2 takes the first run's colour and dot 1 of 2 the second's, so a swapped order
    // would fail.
    EXPECT_TRUE(sameColor(image.pixelColor(TrayImage::dotRect(0, 2, edge).center().toPoint()),
                          ImagePainter::toQColor(work)));
    EXPECT_TRUE(sameColor(image.pixelColor(TrayImage::dotRect(1, 2, edge).center().toPoint()),
                          ImagePainter::toQColor(home)));
    EXPECT_EQ(statusItem.trayIcon()->toolTip(), QStringLiteral("work, home"));
    EXPECT_EQ(statusItem.title(), title) << "kept as set";
}

TEST_F(QtStatusItemTest, TheToolTipCarriesTheNameTheTrayCannotShow) {
    const Color work{0.0, 0.55, 0.2, 1};
    statusItem.setTitle({{"\u25CF ", work}, {"work", std::nullopt}});
    statusItem.setToolTip(std::nullopt);
    // With no tooltip set, the tray falls back to the name in the title, without the dot. The
    // item's own toolTip() still reports that none was set.
    EXPECT_EQ(statusItem.trayIcon()->toolTip(), QStringLiteral("work"));
    EXPECT_EQ(statusItem.toolTip(), std::nullopt) << "kept as set";

    statusItem.setTitle({});
    statusItem.setToolTip(std::string("Claude not running"));
    EXPECT_EQ(statusItem.trayIcon()->toolTip(), QStringLiteral("Claude not running"));
    // Only the icon: no dot drawn.
    const QImage image = statusItem.trayIcon()->icon().pixmap(QSize(64, 64)).toImage();
    // Samples the place where a single dot would sit and expects a colour other than that of the
    // title just cleared.
    EXPECT_FALSE(sameColor(image.pixelColor(TrayImage::dotRect(0, 1, 64).center().toPoint()),
                           ImagePainter::toQColor(work)));
}

TEST_F(QtStatusItemTest, IconColourFollowsThePanelsPalette) {
    statusItem.setImage(MenuBarIcon::image());
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    // The title is empty before and after, so the light shape has to come from the palette.
    statusItem.setTitle({});
    const QImage image = statusItem.trayIcon()->icon().pixmap(QSize(64, 64)).toImage();
    // The palette belongs to the whole application, so it is restored before the checks: a failing
    // ASSERT leaves the test at once and would keep later tests dark.
    QApplication::setPalette(original);
    ASSERT_EQ(image.width(), 64);
    // Design point (50, 88), in the base.
    EXPECT_GT(image.pixelColor(32, 56).lightnessF(), 0.8) << "a light shape on a dark panel";
}

TEST_F(QtStatusItemTest, TheIconIsDrawnAgainOnlyWhenItsTitleOrPaletteChanges) {
    statusItem.setImage(MenuBarIcon::image());
    const std::vector<TitleRun> work{{"\u25CF", Color{0.2, 0.4, 0.8, 1}}, {" work", std::nullopt}};
    statusItem.setTitle(work);
    // A copied QIcon keeps its cache key and a newly made one gets another, so equal keys mean
    // that the icon was not replaced.
    const qint64 drawn = statusItem.trayIcon()->icon().cacheKey();

    statusItem.setTitle(work);  // every reconciliation sets it
    EXPECT_EQ(statusItem.trayIcon()->icon().cacheKey(), drawn);

    statusItem.setTitle({});
    const qint64 stopped = statusItem.trayIcon()->icon().cacheKey();
    EXPECT_NE(stopped, drawn);

    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // The same empty title as before: only the palette differs, and that alone must give a new
    // icon.
    statusItem.setTitle({});
    QApplication::setPalette(original);
    EXPECT_NE(statusItem.trayIcon()->icon().cacheKey(), stopped);
}

TEST(QtStatusItemNoTrayTest, WaitsForATrayAndTellsTheUserOnce) {
    bool trayPresent = false;
    QtAlertPresenter alerts;
    // The answers are set before the item exists, because the alert comes while the item is
    // looking for a tray.
    alerts.setNextAnswer({});
    alerts.setNextAnswer({});
    QtStatusItem::Options options;
    int looks = 0;
    // Counts the looks and reads trayPresent by reference, so flipping the variable later is seen
    // at the next look.
    options.trayAvailable = [&] {
        ++looks;
        return trayPresent;
    };
    options.statusNotifierHost = [] { return false; };
    options.firstRetry = std::chrono::milliseconds(2);
    options.longestRetry = std::chrono::milliseconds(8);
    QtStatusItem statusItem(alerts, options);

    EXPECT_EQ(statusItem.trayIcon(), nullptr) << "no icon is made before a tray is there";
    // Waits for several looks, so that the single alert below is not just the result of having
    // looked once.
    ASSERT_TRUE(waitFor([&] { return looks >= 4; }));
    ASSERT_EQ(alerts.answeredAlerts().size(), 1u) << "told once, however often it looks";
    EXPECT_EQ(alerts.answeredAlerts()[0].messageText, QtStatusItem::noTrayAlert().messageText);
    EXPECT_NE(alerts.answeredAlerts()[0].informativeText.find("AppIndicator"), std::string::npos);
    EXPECT_EQ(statusItem.trayIcon(), nullptr);

    // Nothing is called on the item from here on; its own retry has to notice the tray and make
    // the icon.
    trayPresent = true;
    ASSERT_TRUE(waitFor([&] { return statusItem.trayIcon() && statusItem.trayIcon()->isVisible(); }));
    EXPECT_FALSE(statusItem.isWaitingForTray()) << "no more looking once shown";
    EXPECT_EQ(alerts.answeredAlerts().size(), 1u);
}

TEST(QtStatusItemNoTrayTest, ShowsAtOnceWhenATrayIsThere) {
    QtAlertPresenter alerts;
    QtStatusItem::Options options;
    options.trayAvailable = [] { return true; };
    options.statusNotifierHost = [] { return false; };
    QtStatusItem statusItem(alerts, options);
    // Checked right after construction with no event loop turn between, so the icon was made by
    // the constructor.
    ASSERT_NE(statusItem.trayIcon(), nullptr);
    EXPECT_TRUE(statusItem.trayIcon()->isVisible());
    // Gives an alert that might have been queued the chance to appear before the list is checked.
    processEvents();
    EXPECT_TRUE(alerts.answeredAlerts().empty());
}

}  // namespace
}  // namespace qv::test
