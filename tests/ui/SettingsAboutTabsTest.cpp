// The Settings and About tabs as widgets, in the Manage window, on the offscreen platform.

#include <gtest/gtest.h>

#include <QTableWidget>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "core/claude/DesktopSession.h"
#include "tests/support/SystemFiles.h"
#include "tests/ui/ManageWindowHarness.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/ElidedLabel.h"
#include "core/manage/ProfileListLayout.h"
#include "ui/manage/ClaudeLocationOption.h"
#include "ui/manage/ProfilesViewController.h"
#include "ui/manage/AboutViewController.h"
#include "ui/manage/ManageWindowController.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/dialogs/QtOpenPanel.h"
#include "ui/manage/SettingsViewController.h"

namespace qv::test {
namespace {

// The stored settings, login items, alerts and ports come from the harness base class. A base
// outlives the members of the derived class, so the window is destroyed before the doubles it
// works on.
class SettingsAboutTabsTest : public ::testing::Test, public ManageWindowHarness {
protected:
    void TearDown() override {
        // A test may end without having built the window, so the pointer is checked rather than
        // calling controller(), which would build one. The events left over are then handled while
        // the members still exist.
        if (controller_) controller_->window().hide();
        processEvents();
    }

    // Built on first use, so that a test can set the stored states first.
    ManageWindowController& controller() {
        // States that the window reads when it is built have to be set before the first call. A
        // test that puts its own window into controller_ gets that one back, without the callback
        // that counts style changes.
        if (!controller_) {
            controller_ = std::make_unique<ManageWindowController>(ports());
            controller_->setOnOverlayStyleChanged([this] { ++styleChanges; });
        }
        return *controller_;
    }
    SettingsViewController& settingsTab() { return controller().settingsVC(); }
    AboutViewController& aboutTab() { return controller().aboutVC(); }

    // The Claude Desktop row (a plain widget to Qt's casts).
    ClaudeLocationOption* locationRow() {
        // Returns the first match, or null when the tab has no such row, so callers check the
        // result before using it.
        for (QWidget* widget : settingsTab().findChildren<QWidget*>())
            if (auto* row = dynamic_cast<ClaudeLocationOption*>(widget)) return row;
        return nullptr;
    }

    // The top of a control within the tab.
    int top(QWidget& widget) { return widget.mapTo(&settingsTab(), QPoint(0, 0)).y(); }

    // Outlives the window that shows its options.
    std::optional<DesktopSession> session_;
    // Declared after session_ because members are destroyed in reverse order: the window goes
    // first, then the session it points to.
    std::unique_ptr<ManageWindowController> controller_;
    // Raised by the callback that controller() installs, once for each announced choice of a
    // style.
    int styleChanges = 0;
};

TEST_F(SettingsAboutTabsTest, SettingsReadsTopToBottomWithExactTextsAndNamesAndTheStoredStates) {
    // All three states are set before the window is first asked for. The dot style and the
    // switched-off update check differ from what an empty store shows, so the checks below cannot
    // pass on defaults alone.
    settings.defaults.set("WindowOverlayStyle", std::string("dot"));
    settings.loginItems.current = LoginItemStatus::enabled;
    settings.defaults.set("AutomaticUpdateCheckEnabled", false);
    controller().show(ManageWindow::Tab::settings);
    processEvents();

    SettingsViewController& tab = settingsTab();
    EXPECT_EQ(tab.launchAtLoginCheckbox().text(), QStringLiteral("Launch at Login"));
    EXPECT_EQ(tab.tagStyleLabel().text(), QStringLiteral("Window tag:"));
    EXPECT_EQ(tab.autoUpdateCheckbox().text(), QStringLiteral("Automatically check for updates"));
    EXPECT_EQ(tab.checkNowButton().text(), QString::fromUtf8("Check for Updates\u2026"));
    ASSERT_EQ(tab.tagStylePopUp().count(), 2);
    EXPECT_EQ(tab.tagStylePopUp().itemText(0), QStringLiteral("Name chip"));
    EXPECT_EQ(tab.tagStylePopUp().itemText(1), QStringLiteral("Colored dot"));
    // The list type is written out because the controls have different classes, from which no
    // common element type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{&tab.launchAtLoginCheckbox(), &tab.tagStylePopUp(),
                                                            &tab.autoUpdateCheckbox(), &tab.checkNowButton()})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    EXPECT_EQ(tab.checkNowButton().accessibleName(), tab.checkNowButton().text());

    EXPECT_EQ(tab.tagStylePopUp().currentIndex(), 1) << "opens on the stored style";
    EXPECT_TRUE(tab.launchAtLoginCheckbox().isChecked());
    EXPECT_FALSE(tab.autoUpdateCheckbox().isChecked());

    EXPECT_LT(top(tab.launchAtLoginCheckbox()), top(tab.tagStylePopUp()));
    // The label shares its row with the pop-up, and their tops may differ by a few pixels. Both
    // are therefore compared with the row below and not with each other.
    EXPECT_EQ(top(tab.tagStyleLabel()) < top(tab.autoUpdateCheckbox()), true);
    EXPECT_LT(top(tab.tagStylePopUp()), top(tab.autoUpdateCheckbox()));
    EXPECT_LT(top(tab.autoUpdateCheckbox()), top(tab.checkNowButton()));
    // As wide as its widest row plus the two insets.
    const int row = tab.tagStyleLabel().sizeHint().width() + SettingsViewController::rowSpacing +
                    tab.tagStylePopUp().sizeHint().width();
    // The location row counts towards the width as well, so it is looked up before the maximum is
    // taken.
    ClaudeLocationOption* location = locationRow();
    ASSERT_NE(location, nullptr);
    EXPECT_LT(top(tab.checkNowButton()), top(*location));
    const int widest = std::max({row, tab.launchAtLoginCheckbox().sizeHint().width(),
                                 tab.autoUpdateCheckbox().sizeHint().width(), tab.checkNowButton().sizeHint().width(),
                                 location->sizeHint().width()});
    // Expects an exact width, so a margin added elsewhere in the layout would fail. For instance,
    // a widest row of 300 and an inset of 20 give 340.
    EXPECT_EQ(tab.sizeHint().width(), widest + 2 * SettingsViewController::inset);
}

TEST_F(SettingsAboutTabsTest, TheClaudeDesktopRowShowsThePathChangesItAndFindsItAgain) {
    // Both bundles are made before the window is built. This one lies in the home folder's
    // Applications, where it is found without help; the other is reached only by choosing it in
    // the panel.
    const std::string usual = ClaudeControlHarness::makeBundle(harness.home.currentUserHome() + "/Applications/Claude.app");
    const std::string chosen = ClaudeControlHarness::makeBundle(harness.temp.str() + "/Elsewhere/Claude.app");
    controller().show(ManageWindow::Tab::settings);
    ClaudeLocationOption* location = locationRow();
    ASSERT_NE(location, nullptr);
    // Reads the label anew at each use, so the same check serves before and after a change.
    const auto says = [&] { return location->pathLabel().text().toStdString(); };
    EXPECT_EQ(says(), "Claude Desktop: " + usual);
    EXPECT_EQ(location->changeButton().text(), QString::fromUtf8("Change\u2026"));
    EXPECT_EQ(location->findAgainButton().text(), QStringLiteral("Find Again"));
    for (QWidget* control : std::initializer_list<QWidget*>{&location->changeButton(), &location->findAgainButton()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty());
        EXPECT_FALSE(control->toolTip().isEmpty());
    }

    // The answer is queued before the click, because the panel opens and is answered while the
    // click is being handled.
    harness.openPanel.answers.push_back(chosen);
    QTest::mouseClick(&location->changeButton(), Qt::LeftButton);
    ASSERT_EQ(harness.openPanel.shown.size(), 1u) << "Change\u2026 opens the locate dialog";
    EXPECT_EQ(says(), "Claude Desktop: " + chosen);
    // The choice is kept in the defaults as well as in the label, so it is there for the next
    // window.
    EXPECT_EQ(harness.defaults.string("ClaudeAppPath"), chosen);

    // Drops the stored choice and searches again, which leads back to the bundle in the home
    // folder.
    QTest::mouseClick(&location->findAgainButton(), Qt::LeftButton);
    EXPECT_EQ(says(), "Claude Desktop: " + usual);
    EXPECT_EQ(harness.defaults.string("ClaudeAppPath"), "");
}

TEST_F(SettingsAboutTabsTest, EveryStyleChoiceIsStoredAndAnnounced) {
    controller().show(ManageWindow::Tab::settings);
    QComboBox& popUp = settingsTab().tagStylePopUp();
    popUp.setFocus();
    // Nothing is stored, so the pop-up starts on index 0, the name chip; one step down reaches
    // index 1, the dot.
    QTest::keyClick(&popUp, Qt::Key_Down);
    EXPECT_EQ(settings.defaults.string("WindowOverlayStyle"), "dot");
    EXPECT_EQ(styleChanges, 1);
    // Choosing the item already chosen, from the open pop-up, announces it again.
    popUp.showPopup();
    QAbstractItemView* list = popUp.view();
    // The list needs its layout before the rectangle of a row can be asked for, so the test waits
    // until it is visible.
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); })) << "the pop-up did not open";
    // Row 1 is the style already chosen. An item view takes the mouse on its viewport, and
    // visualRect() is in that viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_TRUE(waitFor([&] { return !list->isVisible(); })) << "the pop-up did not close";
    EXPECT_EQ(settings.defaults.string("WindowOverlayStyle"), "dot");
    // The index did not change, so a handler tied only to index changes would leave the count at
    // 1.
    EXPECT_EQ(styleChanges, 2);
    // The list has closed by now, so the key reaches the pop-up itself and steps from index 1 back
    // to 0.
    QTest::keyClick(&popUp, Qt::Key_Up);
    EXPECT_EQ(settings.defaults.string("WindowOverlayStyle"), "chip");
    EXPECT_EQ(styleChanges, 3);
}

TEST_F(SettingsAboutTabsTest, TheLaunchAtLoginBoxChangesTheItemAndShowsItsErrorsWithTheRealState) {
    controller().show(ManageWindow::Tab::settings);
    QCheckBox& box = settingsTab().launchAtLoginCheckbox();
    // The first click registers the item and the second unregisters it. The third, further down,
    // meets the error, so it starts from an unregistered item.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(settings.loginItems.current, LoginItemStatus::enabled);
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(settings.loginItems.current, LoginItemStatus::notRegistered);

    settings.loginItems.registerError = "The autostart folder is read-only.";
    // Set before the click, since the alert is shown and answered while the click is handled; the
    // checks follow without an event loop turn.
    alerts.setNextAnswer({});
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_FALSE(box.isChecked()) << "the box went back to the real state";
    ASSERT_EQ(alerts.answeredAlerts().size(), 1u);
    EXPECT_EQ(alerts.answeredAlerts()[0].messageText, "The autostart folder is read-only.");
}

TEST_F(SettingsAboutTabsTest, TheAutomaticCheckBoxStoresItsState) {
    controller().show(ManageWindow::Tab::settings);
    QTest::mouseClick(&settingsTab().autoUpdateCheckbox(), Qt::LeftButton);
    // Nothing is stored at first and the box opens checked, so one click turns it off. Comparing
    // the stored object also checks that a boolean was written and not, say, a text.
    EXPECT_EQ(settings.defaults.object("AutomaticUpdateCheckEnabled"), DefaultsValue(false));
}

// Assistive technology toggles a check box without clicking it (AT-SPI's "toggle" action is
// QAbstractButton::toggle()): every box of the tab follows its state, however it changes, and
// the window writes nothing when it shows the stored states.
TEST_F(SettingsAboutTabsTest, EveryCheckBoxFollowsAToggleWithoutAClickAndOpeningWritesNothing) {
    // A Wayland session with both displays present is a case in which the option to run through
    // XWayland is offered. The ASSERT below confirms this, as its box would be missing otherwise.
    SessionFacts facts;
    facts.waylandSession = facts.xDisplay = facts.waylandDisplay = true;
    // The session lives in the fixture and not on the stack, since the window keeps a pointer to
    // it and is destroyed only after the test body has ended.
    DesktopSession& session =
        session_.emplace(DesktopAbilities(facts), harness.defaults, harness.processes, systemFiles());
    ASSERT_TRUE(session.abilities().offersThroughXWayland());
    ManageWindowPorts withDesktop = ports();
    withDesktop.desktop = &session;
    settings.loginItems.current = LoginItemStatus::enabled;
    // Built here because controller() would use the ports without the session. Later calls of
    // controller() find this window and return it.
    controller_ = std::make_unique<ManageWindowController>(withDesktop);
    controller().show(ManageWindow::Tab::settings);
    processEvents();
    // Checked before any box is touched. Showing a stored state makes a box emit toggled() too,
    // and a handler that took this for a user's change would write it back.
    EXPECT_EQ(settings.defaults.writes, 0) << "opening the window stored a setting";
    EXPECT_EQ(harness.defaults.writes, 0) << "opening the window stored a setting";
    // Neither count can be negative, so a sum of 0 means that neither call was made.
    EXPECT_EQ(settings.loginItems.registrations + settings.loginItems.unregistrations, 0);

    const auto box = [&](const char* title) -> QCheckBox* {
        for (QCheckBox* candidate : settingsTab().findChildren<QCheckBox*>())
            if (candidate->text() == QString::fromUtf8(title)) return candidate;
        return nullptr;
    };
    // Pairs the title of a box with a reader of the state behind it, so the loop compares what was
    // stored and not just what the box shows.
    struct Case {
        const char* title;
        std::function<bool()> stored;
    };
    const std::vector<Case> cases = {
        {"Launch at Login", [&] { return settings.loginItems.current == LoginItemStatus::enabled; }},
        {"Automatically check for updates",
         [&] { return settings.defaults.boolean("AutomaticUpdateCheckEnabled").value_or(true); }},
        {DesktopAbilities::throughXWaylandTitle, [&] { return session.throughXWayland(); }},
        {DesktopIdentity::optionTitle, [&] { return session.identity().enabled(); }},
    };
    for (const Case& c : cases) {
        QCheckBox* option = box(c.title);
        ASSERT_NE(option, nullptr) << c.title;
        // The loop turns each box off and on again, so it needs all of them to start checked. A
        // box that starts unchecked would be turned on by toggle() and fail with a misleading
        // message.
        ASSERT_TRUE(option->isChecked()) << c.title << " opens on the stored state";
        // Emits toggled() but not clicked(), so a handler connected to clicked() alone would miss
        // it.
        option->toggle();
        EXPECT_FALSE(c.stored()) << c.title << ": a toggle changed nothing";
        // The second way to change a box without a click. It also leaves the state as it was
        // found, so one case does not affect the next.
        option->setChecked(true);
        EXPECT_TRUE(c.stored()) << c.title << ": setChecked changed nothing";
    }
}

// A refused change puts the box back to the real state, and putting it back is no change of its own.
TEST_F(SettingsAboutTabsTest, TheLaunchAtLoginBoxGoesBackAfterARefusedToggleWithoutTryingTheOppositeChange) {
    controller().show(ManageWindow::Tab::settings);
    settings.loginItems.registerError = "The autostart folder is read-only.";
    alerts.setNextAnswer({});
    QCheckBox& box = settingsTab().launchAtLoginCheckbox();
    // The box goes on, the registration is refused and the box is set back to off. That second
    // change emits toggled() again, and acting on it would unregister an item that was never
    // registered.
    box.toggle();
    EXPECT_FALSE(box.isChecked()) << "the box went back to the real state";
    // Exactly one attempt and no opposite one; the single alert below shows that the way back
    // raised no error either.
    EXPECT_EQ(settings.loginItems.registrations, 1);
    EXPECT_EQ(settings.loginItems.unregistrations, 0) << "putting the box back unregistered the item";
    EXPECT_EQ(alerts.answeredAlerts().size(), 1u);
}

TEST_F(SettingsAboutTabsTest, CheckForUpdatesShowsTheAlertOfTheOutcomeEvenAfterTheWindowClosed) {
    controller().show(ManageWindow::Tab::settings);
    QTest::mouseClick(&settingsTab().checkNowButton(), Qt::LeftButton);
    // The request is only recorded here and stays open until the test answers it, which leaves
    // time to close the window in between.
    ASSERT_EQ(settings.loader.pending.size(), 1u);
    controller().window().close();
    settings.loader.answer("1.4");
    // Set before the queue runs, because the alert appears during runUntilIdle(). The first button
    // is View Release, so this answer also opens the release page checked at the end.
    alerts.setNextAnswer({firstButtonResponse, {}});
    harness.mainQueue.runUntilIdle();
    ASSERT_EQ(alerts.answeredAlerts().size(), 1u);
    EXPECT_EQ(alerts.answeredAlerts()[0].messageText, "quillvesper 1.4 is available");
    EXPECT_EQ(alerts.answeredAlerts()[0].buttons, (std::vector<std::string>{"View Release", "Later"}));
    EXPECT_EQ(harness.workspace.opened, std::vector<std::string>{"https://example.org/releases/latest"});
}

TEST_F(SettingsAboutTabsTest, TheButtonReadsCheckingAndTakesNoClickWhileACheckRuns) {
    controller().show(ManageWindow::Tab::settings);
    QPushButton& button = settingsTab().checkNowButton();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.text(), QString::fromUtf8("Checking\u2026"));
    // A screen reader announces the accessible name, so it has to follow the text in both
    // directions.
    EXPECT_EQ(button.accessibleName(), button.text());
    EXPECT_FALSE(button.isEnabled());
    // A disabled button ignores the click, so the number of requests stays at 1.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(settings.loader.pending.size(), 1u);
    // Older than the running 1.2.9 that the About tab shows, so the outcome is that nothing newer
    // exists. In the test above, 1.4 gives the other outcome.
    settings.loader.answer("1.0");
    alerts.setNextAnswer({firstButtonResponse, {}});
    harness.mainQueue.runUntilIdle();
    EXPECT_EQ(button.text(), QString::fromUtf8("Check for Updates\u2026"));
    EXPECT_EQ(button.accessibleName(), button.text());
    EXPECT_TRUE(button.isEnabled());
    ASSERT_EQ(alerts.answeredAlerts().size(), 1u);
    EXPECT_EQ(alerts.answeredAlerts()[0].messageText, "You're up to date.");
}

TEST_F(SettingsAboutTabsTest, AboutShowsTheIconTextsAndDisplayVersion) {
    // The text ends in a line break that must not reach the version line, where the revision
    // stands in brackets. It is set before the window is first built.
    settings.resources.files["COMMIT"] = "abc1234\n";
    controller().show(ManageWindow::Tab::about);
    processEvents();
    AboutViewController& tab = aboutTab();
    EXPECT_EQ(tab.descriptionLabel().text(),
              QStringLiteral("quillvesper runs multiple Claude Desktop profiles side by side, each paired with its "
                             "own isolated Claude Code config."));
    EXPECT_EQ(tab.sourceLabel().text(), QStringLiteral("Source: https://example.org/quillvesper"));
    EXPECT_EQ(tab.versionLabel().text(), QStringLiteral("Version: 1.2.9 (abc1234)"));
    EXPECT_FALSE(tab.taglineLabel().text().isEmpty());
    EXPECT_TRUE(tab.descriptionLabel().wordWrap());
    EXPECT_TRUE(tab.descriptionLabel().textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Only the description can be selected. These three take no mouse or keyboard interaction, so
    // the address in the source line is plain text and not a link.
    for (QLabel* line : {&tab.taglineLabel(), &tab.sourceLabel(), &tab.versionLabel()}) {
        EXPECT_EQ(line->textInteractionFlags(), Qt::NoTextInteraction) << line->text().toStdString();
        EXPECT_FALSE(line->openExternalLinks());
        EXPECT_FALSE(line->accessibleName().isEmpty());
    }
    EXPECT_LT(tab.sourceLabel().font().pointSizeF(), tab.descriptionLabel().font().pointSizeF());
    // Icon and tagline centred over the text column; source and version at its leading edge.
    const auto left = [&](QWidget& w) { return w.mapTo(&tab, QPoint(0, 0)).x(); };
    // The icon is 96 pixels wide, so half of the remaining column width lies on its left. With a
    // column of 340, for instance, that is 122.
    EXPECT_EQ(left(tab.iconView()), left(tab.descriptionLabel()) + (AboutViewController::textWidth - 96) / 2);
    EXPECT_EQ(left(tab.sourceLabel()), left(tab.descriptionLabel()));
    EXPECT_EQ(left(tab.versionLabel()), AboutViewController::inset);
    // Both the real width and the hint are checked: the window could stretch the tab to 380 even
    // if the tab asked for something else.
    EXPECT_EQ(tab.width(), 380);
    EXPECT_EQ(tab.sizeHint().width(), 380);
}

TEST_F(SettingsAboutTabsTest, AboutShowsTheBareVersionWithoutARevisionAndTheDrawnIconWithoutAnApplicationIcon) {
    // The revision has to be gone before aboutTab() builds the window, which happens on its first
    // use below.
    settings.resources.files.erase("COMMIT");
    // A precondition: with an application icon set, the tab would show that one and the drawn icon
    // would not be tested.
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    EXPECT_EQ(aboutTab().versionLabel().text(), QStringLiteral("Version: 1.2.9"));
    const QImage shown = aboutTab().iconView().pixmap().toImage();
    // Asserted before the pictures are compared, and it also fixes the 96 by 96 area that the
    // count below is based on.
    ASSERT_EQ(shown.size(), QSize(96, 96));
    EXPECT_EQ(shown, AboutViewController::applicationIcon(aboutTab().palette()).toImage());
    int painted = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) painted += qAlpha(shown.pixel(x, y)) > 0;
    // 96 * 96 / 20 is 460 in whole numbers, so more than about a twentieth of the picture must be
    // painted. Comparing the two pictures alone would also succeed if both were empty.
    EXPECT_GT(painted, 96 * 96 / 20) << "the drawn icon is (nearly) empty";

    QPixmap red(96, 96);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    // Asks for the icon anew, since the label in the window still holds the picture made before
    // the application icon was set.
    EXPECT_TRUE(sameColor(AboutViewController::applicationIcon(aboutTab().palette()).toImage().pixelColor(48, 48),
                          Qt::red));
    // The application icon is shared by all tests of the process, and this test itself requires
    // that none is set at its start.
    QApplication::setWindowIcon(QIcon());
}

TEST_F(SettingsAboutTabsTest, TheWindowKeepsOneSizeAcrossTabsAndEveryTabHasItsRoom) {
    std::vector<QSize> sizes;
    // The About tab comes first and last, so the list also covers the return to a tab that was
    // shown before.
    for (const auto tab : {ManageWindow::Tab::about, ManageWindow::Tab::settings, ManageWindow::Tab::profiles,
                           ManageWindow::Tab::about}) {
        controller().show(tab);
        processEvents();
        sizes.push_back(controller().window().size());
        QWidget* page = controller().tabs().currentWidget();
        // One size for all tabs is only useful if no page gets less than it asks for, so each page
        // is compared with its own hint while it is the current one.
        EXPECT_GE(page->width(), page->sizeHint().width()) << page->accessibleName().toStdString();
        EXPECT_GE(page->height(), page->sizeHint().height()) << page->accessibleName().toStdString();
    }
    for (const QSize& size : sizes) EXPECT_EQ(size, sizes.front());
}

// The Claude Desktop path is shortened only when the line cannot be shown whole.
TEST_F(SettingsAboutTabsTest, TheClaudeDesktopPathIsCutOnlyWhenItDoesNotFit) {
    struct Case {
        std::string folder;  // under the temporary folder
        // Whether the line is expected to be shown without being shortened.
        bool whole;
    };
    const std::vector<Case> cases = {
        {"/usr/lib/claude-desktop", true},
        {"/Applications", true},
        {"/" + std::string(160, 'x') + "/end", false},
    };
    for (const Case& c : cases) {
        const std::string bundle = ClaudeControlHarness::makeBundle(harness.temp.str() + c.folder + "/Claude.app");
        // Each case starts afresh: the location known so far is dropped, the new path is stored
        // and the old window is destroyed. The next call of controller() then builds a window that
        // reads this case's path.
        harness.claude.forgetAppLocation();
        harness.defaults.set("ClaudeAppPath", bundle);
        controller_.reset();
        controller().show(ManageWindow::Tab::settings);
        processEvents();
        ClaudeLocationOption* location = locationRow();
        ASSERT_NE(location, nullptr);
        const QString full = QString::fromStdString("Claude Desktop: " + bundle);
        // text() gives the full line even when it is cut, while shownText() gives what is
        // displayed; comparing the two tells whether it was shortened.
        EXPECT_EQ(location->pathLabel().text(), full);
        const QString shown = location->pathLabel().shownText();
        EXPECT_EQ(shown == full, c.whole) << shown.toStdString() << " in " << location->pathLabel().width() << " of " << location->width() << " hint " << location->sizeHint().width() << " page " << settingsTab().width() << " hint " << settingsTab().sizeHint().width();
        if (!c.whole) {
            // The part removed is not the end, so the bundle's name and its folder stay readable
            // after the 160 letters are cut.
            EXPECT_TRUE(shown.endsWith(QStringLiteral("/end/Claude.app"))) << shown.toStdString();
            // However long the path is, the label stays within this limit, so a deep folder cannot
            // stretch the window.
            EXPECT_LE(location->pathLabel().width(), ClaudeLocationOption::widestLine);
        }
        // The Profiles tab is as wide, and its list takes that width.
        const int width = settingsTab().width();
        // The width of the Settings tab was taken before switching, so this compares the two tabs
        // within the same window.
        controller().show(ManageWindow::Tab::profiles);
        processEvents();
        EXPECT_EQ(controller().profilesVC().width(), width);
        // The list fills the tab except for one inset on each side: a tab of 500 with an inset of
        // 20, for instance, leaves 460.
        EXPECT_EQ(controller().profilesVC().tableView().width(), width - 2 * ProfileListLayout::outerInset);
    }
}

}  // namespace
}  // namespace qv::test
