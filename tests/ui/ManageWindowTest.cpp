/*
 * Drives the Manage window with key presses, mouse clicks and direct calls, against a profile
 * store on disk and with alerts and folder panels answered by script. An action in the window
 * changes the store and fires the change callback; the fixture counts it and hands a fresh list
 * back through update(), so a test can compare the store with what the table shows. An answer has
 * to be set before the action that asks for it, and checks on focus need the window active first.
 * The tests of the links option build a harness of their own, because that option depends on a
 * port given before the controller is made.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <map>

#include <QCheckBox>

#include "core/links/LinkHandlerRegistration.h"
#include "core/manage/ProfileListLayout.h"
#include "core/profiles/ProfileColor.h"
#include "core/profiles/ProfileStore.h"
#include "tests/support/ClaudeControlHarness.h"
#include "tests/support/FakeSchemeHandlers.h"
#include "tests/support/FakeStatusItem.h"
#include "tests/ui/ManageWindowHarness.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/ElidedLabel.h"
#include "ui/manage/LinkHandlerOption.h"
#include "ui/common/ImagePainter.h"
#include "ui/manage/ManageWindowController.h"
#include "ui/manage/PathField.h"
#include "ui/manage/ProfileRowDelegate.h"
#include "ui/manage/ProfilesViewController.h"
#include "ui/manage/SettingsViewController.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/dialogs/QtOpenPanel.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// The harness is a base class and not a member, so it is built before the controller below and
// destroyed after it. The references handed out by ports() stay valid for the controller's whole
// life.
class ManageWindowTest : public ::testing::Test, public ManageWindowHarness {
protected:
    void SetUp() override {
        // As the agent wires it: a change reconciles, and the fresh list comes back through update().
        controller.setOnProfilesChanged([this] {
            // Counted before the reload, and run within the window's own action: once
            // createProfile() returns, both the count and the table are up to date.
            ++changes;
            reload();
        });
    }
    // Runs while the controller still exists; the members go later. Events left over from the test
    // are handled here, with the window hidden but alive.
    void TearDown() override {
        controller.window().hide();
        processEvents();
    }

    // The profiles on disk, those named in `running` running with their pid.
    std::vector<ProfileInfo> infos() {
        // Keeps the store's order, in which the built-in profile comes first. With one created
        // profile, infos()[1] is that profile, and so is row 1 of the table.
        std::vector<ProfileInfo> result;
        for (const auto& profile : store.loadAll()) {
            auto it = running.find(profile.name);
            result.push_back({profile, it != running.end(),
                              it != running.end() ? std::optional<Pid>(it->second) : std::nullopt});
        }
        return result;
    }
    // Needed after a test changes the store or `running` directly, as neither reaches the table by
    // itself.
    void reload() { controller.update(infos()); }
    void create(const std::string& name) { store.create(name, std::nullopt, std::nullopt); }
    // Reads the store and not the table, so it tells what an action left on disk even when the
    // list was not reloaded.
    bool exists(const std::string& name) {
        for (const auto& profile : store.loadAll())
            if (profile.name == name) return true;
        return false;
    }
    void select(int row) { tab.tableView().selectRow(row); }
    // The keys add to the text already in the field; nothing is cleared first.
    void typeName(const QString& text) { QTest::keyClicks(&tab.nameField(), text); }
    // A list of n made-up profiles (they need not exist on disk).
    static std::vector<ProfileInfo> madeUp(int n) {
        // For n = 3 this gives default, p1 and p2, none of them running; for 0 it gives an empty
        // list.
        std::vector<ProfileInfo> result;
        for (int i = 0; i < n; ++i) {
            const std::string name = i == 0 ? "default" : "p" + std::to_string(i);
            result.push_back({{name, "/c/" + name, "/a/" + name}, false, std::nullopt});
        }
        return result;
    }

    // Installed before the window, which shows where Claude is, first asks.
    const std::string claudeProgram = harness.installClaude();
    // Declared before `tab`, which is a reference into it and is bound as soon as the controller
    // exists.
    ManageWindowController controller{ports()};
    ProfilesViewController& tab = controller.profilesVC();
    // Profile name to pid. It feeds infos(), and a change shows in the table after the next
    // reload().
    std::map<std::string, Pid> running;
    int changes = 0;
};

TEST_F(ManageWindowTest, ShellHoldsThreeTabsUnderOneTitle) {
    QWidget& window = controller.window();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("quillvesper"));
    EXPECT_FALSE(window.isVisible()) << "hidden until shown";
    QTabWidget& tabs = controller.tabs();
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Profiles"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Settings"));
    EXPECT_EQ(tabs.tabText(2), QStringLiteral("About"));
    EXPECT_EQ(tabs.widget(0), &tab);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // The sizes are read after showing the window and running its events, when the layout has been
    // applied.
    controller.show(std::nullopt);
    processEvents();
    // Equal minimum and maximum sizes are what keeps a person from resizing a window in Qt.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    // The Profiles tab is at least the table's width plus its insets, the table as wide as the tab.
    EXPECT_GE(tab.width(), ProfileListLayout::tableWidth + 2 * ProfileListLayout::outerInset);
    EXPECT_EQ(tab.tableView().width(), tab.width() - 2 * ProfileListLayout::outerInset);
}

// The keys a person expects in a window: Return and Enter press the focused "+", Escape cancels
// the add form and otherwise closes the window, as Ctrl+W does.
TEST_F(ManageWindowTest, ReturnPressesTheFocusedSegmentEscapeCancelsTheFormThenClosesAndCtrlWCloses) {
    QWidget& window = controller.window();
    // Each round ends with the form cancelled and the window closed, so the second key starts from
    // the same state as the first.
    for (const Qt::Key press : {Qt::Key_Return, Qt::Key_Enter}) {
        controller.show(std::nullopt);
        window.activateWindow();
        // Without an active window there is no focus widget, and the focus checks below would have
        // nothing to look at.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        tab.addButton().setFocus();
        QTest::keyClick(&tab.addButton(), press);
        ASSERT_TRUE(tab.nameField().isVisible()) << "the form did not open";
        typeName(QStringLiteral("half"));

        QTest::keyClick(&tab.nameField(), Qt::Key_Escape);
        EXPECT_FALSE(tab.nameField().isVisible()) << "Escape left the form open";
        EXPECT_TRUE(window.isVisible()) << "Escape closed the window with the form open";
        EXPECT_FALSE(exists("half"));
        // The focus has to come back to a visible widget: the next Escape is sent to whatever
        // holds it, as a keyboard would do.
        EXPECT_EQ(QApplication::focusWidget(), &tab.addButton());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible()) << "Escape did not close the window";
    }
    // The remove segment answers Return too: it asks first.
    create("work");
    reload();
    controller.show(std::nullopt);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    select(1);
    tab.removeButton().setFocus();
    // Answers count up from firstButtonResponse in the order of the buttons. The alert offers
    // Delete, then Cancel, so + 1 is Cancel and the profile must survive.
    alerts.setNextAnswer({firstButtonResponse + 1, {}});
    QTest::keyClick(&tab.removeButton(), Qt::Key_Return);
    // The alert may be answered only once events run, so this waits for it and does not count at
    // once.
    ASSERT_TRUE(waitFor([&] { return alerts.answeredAlerts().size() == 1; }));
    EXPECT_TRUE(exists("work"));

    // Ctrl+W wherever the focus is, also on another tab.
    controller.tabs().setCurrentIndex(1);
    processEvents();
    // keyClick needs a widget to send to; stop here if the tab switch left the focus nowhere.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible()) << "Ctrl+W did not close the window";
    controller.show(std::nullopt);
    EXPECT_EQ(controller.tabs().currentIndex(), 1) << "closing keeps the tab";
}

// Reached by Tab, the list shows where the keyboard is: a row marked, drawn otherwise than
// without the focus, and the selection left as it was.
TEST_F(ManageWindowTest, TheListShowsAFocusMarkWhenTabReachesIt) {
    create("work");
    QWidget& window = controller.window();
    controller.show(std::nullopt);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Two cases: -1 has no selection, and the mark is expected on row 0; 1 has row 1 selected, and
    // the mark is expected there.
    for (const int selected : {-1, 1}) {
        reload();  // a reload forgets the current row
        if (selected >= 0) select(selected);
        // Drops the current cell but leaves the selection alone, so that a current row seen later
        // was set by the arriving focus and not left over from select().
        tab.tableView().selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        tab.addButton().setFocus();
        processEvents();
        // The baseline, taken with the same selection but with the focus on the add button. What
        // differs in the later picture comes from the focus.
        const QImage without = tab.tableView().viewport()->grab().toImage();

        // Qt delivers Shift+Tab as Key_Backtab. The list comes just before the add button in the
        // tab order, so one step back reaches it.
        QTest::keyClick(&tab.addButton(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), &tab.tableView());
        processEvents();
        // max(-1, 0) is 0 and max(1, 0) is 1: the first row stands in when nothing is selected.
        const int marked = std::max(selected, 0);
        EXPECT_EQ(tab.tableView().currentIndex().row(), marked) << selected;
        EXPECT_EQ(tab.selectedRow(), selected) << "the focus changed the selection";
        const QImage with = tab.tableView().viewport()->grab().toImage();
        // Just the marked row is compared, so a change elsewhere in the list cannot pass for the
        // mark.
        const QRect row = tab.tableView().visualRect(tab.tableView().model()->index(marked, 0));
        EXPECT_NE(with.copy(row), without.copy(row)) << "no mark on row " << marked;
    }
}

// The widgets Tab moves the focus through, once round from the focused one.
std::vector<QWidget*> tabCycle(int limit = 40) {
    // The starting widget is not in the result: the loop ends on coming back to it. It also ends
    // when the focus is lost, or after `limit` steps if the focus circles without passing the
    // start. With no focus at all the result is empty.
    std::vector<QWidget*> reached;
    QWidget* start = QApplication::focusWidget();
    for (int i = 0; i < limit && start; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == start) break;
        reached.push_back(now);
    }
    return reached;
}

TEST_F(ManageWindowTest, TabReachesEveryControlCtrlTabSwitchesTabsAndDeleteAsksToRemove) {
    create("work");
    reload();
    QWidget& window = controller.window();
    controller.show(std::nullopt);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Selecting a removable profile enables the remove button; Tab passes over disabled widgets,
    // so it would be missing from the cycle otherwise.
    select(1);
    tab.tableView().setFocus();
    const auto reaches = [](const std::vector<QWidget*>& cycle, QWidget* widget) {
        return std::find(cycle.begin(), cycle.end(), widget) != cycle.end();
    };

    std::vector<QWidget*> cycle = tabCycle();
    auto* tabBar = controller.tabs().findChild<QTabBar*>();
    for (QWidget* control : std::initializer_list<QWidget*>{&tab.addButton(), &tab.removeButton(), tabBar})
        EXPECT_TRUE(reaches(cycle, control)) << control->metaObject()->className() << " "
                                             << control->accessibleName().toStdString();
    // Tells a full round from a cycle cut short by the step limit or by lost focus.
    EXPECT_EQ(QApplication::focusWidget(), &tab.tableView()) << "Tab went round back to the list";
    EXPECT_EQ(tab.tableView().currentRow(), 1) << "Tab moved the selection";
    // The name read out by a screen reader and the tip shown to the mouse must be the same words,
    // and not empty.
    for (QToolButton* button : {&tab.addButton(), &tab.removeButton()}) {
        EXPECT_FALSE(button->accessibleName().isEmpty());
        EXPECT_EQ(button->toolTip(), button->accessibleName());
    }

    // With the form open, its fields and buttons are in the cycle too.
    tab.addButton().click();
    // The cycle now starts from the widget that has the focus with the form open, and tabCycle()
    // leaves that one out, so the list below names other widgets.
    cycle = tabCycle();
    for (QWidget* control : std::initializer_list<QWidget*>{&tab.codeField(), &tab.chooseCodeButton(), &tab.appField(),
                                                            &tab.chooseAppButton(), &tab.createButton(),
                                                            &tab.cancelButton(), &tab.tableView()})
        EXPECT_TRUE(reaches(cycle, control)) << control->metaObject()->className() << " "
                                             << control->accessibleName().toStdString();
    // Closes the form again, so that the switching below starts from the plain list.
    tab.cancelButton().click();

    // Ctrl+Tab and Ctrl+PageDown onwards, Ctrl+Shift+Tab and Ctrl+PageUp back, from the list.
    tab.tableView().setFocus();
    // The index runs 0, 1, 2, round to 0, back round to 2, then 1. After the first switch the list
    // is on a hidden page, so the later keys go to whatever widget has the focus.
    QTabWidget& tabs = controller.tabs();
    QTest::keyClick(&tab.tableView(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 0) << "round to the first";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 2);
    // Qt turns Tab with Shift into Backtab, so Ctrl+Shift+Tab has to be sent in that form with
    // both modifiers.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.currentIndex(), 1);
    tabs.setCurrentIndex(0);
    EXPECT_EQ(tab.tableView().currentRow(), 1) << "the keys moved the selection";

    // Delete in the list asks to remove the selected profile; answered Cancel, nothing goes.
    alerts.setNextAnswer({firstButtonResponse + 1, {}});
    tab.tableView().setFocus();
    QTest::keyClick(&tab.tableView(), Qt::Key_Delete);
    // Waiting for the alert first gives the check that the profile still exists its meaning: the
    // question was asked and answered Cancel.
    ASSERT_TRUE(waitFor([&] { return alerts.answeredAlerts().size() == 1; }));
    EXPECT_NE(alerts.answeredAlerts()[0].messageText.find("work"), std::string::npos)
        << alerts.answeredAlerts()[0].messageText;
    processEvents();
    EXPECT_TRUE(exists("work"));
    // The built-in profile cannot be removed, so Delete asks nothing for it.
    select(0);
    QTest::keyClick(&tab.tableView(), Qt::Key_Delete);
    processEvents();
    // Still the one alert from the work profile; Delete on the built-in row added none.
    EXPECT_EQ(alerts.answeredAlerts().size(), 1u);
}

TEST_F(ManageWindowTest, ShowBringsTheWindowOnTheTabAskedForAndClosingOnlyHides) {
    QWidget& window = controller.window();
    controller.show(std::nullopt);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(controller.tabs().currentIndex(), 0) << "Profiles on the first opening";

    // Another tab than the first, so that a window which always opened on Profiles would be
    // caught.
    controller.tabs().setCurrentIndex(1);
    const QPoint position = window.pos();
    window.close();
    EXPECT_FALSE(window.isVisible());
    controller.show(std::nullopt);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(controller.tabs().currentIndex(), 1) << "the tab last shown";
    EXPECT_EQ(window.pos(), position) << "not re-centred";

    // A tab named in the call wins over the one last shown.
    controller.show(ManageWindow::Tab::about);
    EXPECT_EQ(controller.tabs().currentIndex(), 2);
}

// Closed, the window hands its native window and backing store back, and the next opening shows
// it as it was left: the tab, the place, the selected row, an open add form with its text and error.
TEST_F(ManageWindowTest, ClosingHandsTheNativeWindowBackAndKeepsWhatTheWindowShowed) {
    create("work");
    create("home");
    reload();
    QWidget& window = controller.window();
    controller.show(std::nullopt);
    // A widget has a window handle only while its native window exists, which makes the handle the
    // sign to watch in this test.
    ASSERT_NE(window.windowHandle(), nullptr);
    // Moved away from where it opened, so that a window placed afresh would show up as a different
    // position.
    window.move(window.pos() + QPoint(30, 20));
    const QPoint position = window.pos();
    select(2);
    // Typing a name that is taken makes createProfile() fail. That leaves the form open with its
    // text and an error, the state that has to outlive the closing.
    tab.toggleAddForm();
    typeName(QStringLiteral("work"));
    tab.createProfile();
    const QString error = tab.errorLabel().text();
    ASSERT_FALSE(error.isEmpty());

    window.close();
    // The native window may be given back only after close() has returned, so events run before
    // the handle is checked.
    processEvents();
    EXPECT_EQ(window.windowHandle(), nullptr) << "the native window stayed";

    controller.show(std::nullopt);
    // A new handle has to be there now: the widgets stayed alive and the native window was made
    // again.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), position);
    EXPECT_EQ(controller.tabs().currentIndex(), 0);
    EXPECT_EQ(tab.selectedRow(), 2);
    EXPECT_FALSE(tab.addForm().isHidden());
    EXPECT_EQ(tab.nameField().text(), QStringLiteral("work"));
    EXPECT_EQ(tab.errorLabel().text(), error);

    // On another tab, and minimised: a minimised window is still open and keeps its own.
    controller.tabs().setCurrentIndex(1);
    window.close();
    processEvents();
    controller.show(std::nullopt);
    EXPECT_EQ(controller.tabs().currentIndex(), 1);
    window.showMinimized();
    processEvents();
    EXPECT_NE(window.windowHandle(), nullptr);
}

// A dialog of the window's own open while the window is closed keeps the window's native window,
// which the dialog stands over.
TEST_F(ManageWindowTest, ClosingWithADialogOfItsOwnOpenKeepsTheNativeWindow) {
    reload();
    QWidget& window = controller.window();
    controller.show(std::nullopt);
    // The window is its parent, but it lives on the stack. It is destroyed when the test body
    // ends, before the window, so the parent does not delete it.
    QWidget dialog(&window, Qt::Dialog);
    dialog.show();
    window.close();
    processEvents();
    EXPECT_NE(window.windowHandle(), nullptr);
    // Hidden before the teardown, so that the window does not go away with its dialog still on
    // screen.
    dialog.hide();
}

TEST_F(ManageWindowTest, TableShowsThreeToEightRows) {
    controller.show(std::nullopt);
    // The count is held between 3 and 8, and the heights come to 24 px a row plus 2: 3 * 24 + 2 =
    // 74 for none or three, 5 * 24 + 2 = 122, and 8 * 24 + 2 = 194 for nine.
    const std::pair<int, int> cases[] = {{0, 74}, {3, 74}, {5, 122}, {9, 194}};
    for (auto [count, height] : cases) {
        controller.update(madeUp(count));
        processEvents();
        EXPECT_EQ(tab.tableView().rowCount(), count);
        EXPECT_EQ(tab.tableView().height(), height) << count << " profiles";
    }
    EXPECT_EQ(tab.tableView().rowHeight(0), ProfileListLayout::rowHeight);
    // Nine rows stand in the height of eight, so the scroll bar has somewhere to go.
    EXPECT_GT(tab.tableView().verticalScrollBar()->maximum(), 0) << "nine rows scroll";

    // Eight is the last count that fits. An error of a pixel or two in the height would give the
    // scroll bar a range here.
    controller.update(madeUp(8));
    processEvents();
    EXPECT_EQ(tab.tableView().verticalScrollBar()->maximum(), 0) << "eight rows fit";
}

TEST_F(ManageWindowTest, UpdateBeforeTheWindowWasEverShownIsKept) {
    create("work");
    reload();
    EXPECT_EQ(tab.tableView().rowCount(), 2);
    // Two rows still take the height of three, and the height is right before any showing.
    EXPECT_EQ(tab.tableView().height(), 74);
    controller.show(std::nullopt);
    EXPECT_EQ(tab.tableView().item(1, 0)->text(), QStringLiteral("work"));
}

TEST_F(ManageWindowTest, DetailAreaAndRemoveControlFollowTheSelection) {
    create("work");
    reload();
    controller.show(std::nullopt);
    // With no row selected there is nothing to describe or remove, so the details are hidden and
    // the button is off.
    EXPECT_TRUE(tab.detailStack().isHidden());
    EXPECT_FALSE(tab.removeButton().isEnabled());
    EXPECT_EQ(tab.removeButton().toolTip(), QStringLiteral("Remove Profile"));
    EXPECT_EQ(tab.addButton().toolTip(), QStringLiteral("Add Profile"));

    select(0);
    EXPECT_FALSE(tab.detailStack().isHidden());
    EXPECT_FALSE(tab.removeButton().isEnabled()) << "default cannot be removed";
    EXPECT_EQ(tab.detailAppValue().text(), QString::fromStdString(store.defaultProfile().appDir));
    EXPECT_EQ(tab.detailCodeValue().text(), QString::fromStdString(store.defaultProfile().codeDir));

    select(1);
    EXPECT_TRUE(tab.removeButton().isEnabled());
    const auto work = infos()[1].profile;
    // The label's text is the whole path, even where the drawn text is shortened.
    EXPECT_EQ(tab.detailAppValue().text(), QString::fromStdString(work.appDir));
    EXPECT_EQ(tab.detailCodeValue().toolTip(), QString::fromStdString(work.codeDir));

    // A click below the last row clears the selection.
    QTest::mouseClick(tab.tableView().viewport(), Qt::LeftButton, {},
                      QPoint(20, 3 * ProfileListLayout::rowHeight - 4));
    // The two rows end at 2 * rowHeight, so the click at 3 * rowHeight - 4 fell in the empty third
    // place. That place is there because the table is at least three rows high.
    EXPECT_EQ(tab.selectedRow(), -1);
    EXPECT_TRUE(tab.detailStack().isHidden());
    EXPECT_FALSE(tab.removeButton().isEnabled());
}

TEST_F(ManageWindowTest, ARowBeyondTheNewListIsNoSelection) {
    create("work");
    create("home");
    reload();
    // The last of three rows, counting the built-in profile; deleting one profile leaves rows 0
    // and 1.
    select(2);
    EXPECT_TRUE(tab.removeButton().isEnabled());

    store.deleteProfile("work");
    reload();
    // Not re-selected by name: row 2 is gone, so nothing is selected.
    EXPECT_EQ(tab.selectedRow(), -1);
    // isHidden() asks about the widget itself, so it has a meaning here though the window was
    // never shown; isVisible() would be false in any case.
    EXPECT_TRUE(tab.detailStack().isHidden());
    EXPECT_FALSE(tab.removeButton().isEnabled());

    select(1);
    create("zed");
    reload();
    EXPECT_EQ(tab.selectedRow(), 1) << "a row that still exists stays selected";
    // The selection is kept by row number, so the details are compared with the profile that the
    // new list holds at row 1.
    EXPECT_EQ(tab.detailAppValue().text(), QString::fromStdString(infos()[1].profile.appDir));
}

TEST_F(ManageWindowTest, RowsShowTheDotAndTheRunningState) {
    create("work");
    // The built-in profile runs and work does not, which gives one row of each state.
    running = {{"default", 7}};
    reload();
    QTableWidgetItem* defaultRow = tab.tableView().item(0, 0);
    QTableWidgetItem* workRow = tab.tableView().item(1, 0);
    EXPECT_EQ(defaultRow->data(ProfileRowDelegate::statusRole).toString(), QStringLiteral("Running"));
    EXPECT_EQ(workRow->data(ProfileRowDelegate::statusRole).toString(), QStringLiteral("Stopped"));
    // The accessible text joins the name and the state with two spaces, so a screen reader gets
    // the state that is otherwise just drawn.
    EXPECT_EQ(workRow->data(Qt::AccessibleTextRole).toString(), QStringLiteral("work  Stopped"));
    const QColor full = defaultRow->data(ProfileRowDelegate::dotColorRole).value<QColor>();
    const QColor dimmed = workRow->data(ProfileRowDelegate::dotColorRole).value<QColor>();
    EXPECT_EQ(full, ImagePainter::toQColor(ProfileColor::dotColor("default", false)));
    // A stopped profile has its dot at 0.3 of full opacity. The tolerance leaves room for rounding
    // when the alpha is stored.
    EXPECT_NEAR(dimmed.alphaF(), 0.3, 0.01);

    // The dots follow the appearance on the next update.
    appearance.dark = true;
    reload();
    // The item is fetched again, as an update may replace the items and leave the earlier pointers
    // without a target.
    EXPECT_EQ(tab.tableView().item(0, 0)->data(ProfileRowDelegate::dotColorRole).value<QColor>(),
              ImagePainter::toQColor(ProfileColor::dotColor("default", true)));

    // What the row draws: the dot at its place in the row, in the profile's colour.
    controller.show(std::nullopt);
    processEvents();
    const QImage image = tab.tableView().viewport()->grab().toImage();
    // The middle of the dot is 6 + 5 = 11 px from the left edge and half way down the first row.
    const QPoint dotCentre(6 + 5, ProfileListLayout::rowHeight / 2);
    // The grabbed picture is in device pixels: at a ratio of 2 the point 11 px from the left is at
    // 22.
    const QPoint scaled = dotCentre * image.devicePixelRatio();
    EXPECT_TRUE(sameColor(image.pixelColor(scaled),
                          ImagePainter::toQColor(ProfileColor::dotColor("default", true)), 8));
}

TEST_F(ManageWindowTest, LongPathIsShortenedInTheMiddleAndCopiedWhole) {
    // 120 letters are far more than the label can show, and the short last folder makes it visible
    // whether the end of the path survives.
    const std::string longDir = harness.temp.str() + "/" + std::string(120, 'x') + "/end";
    // The third argument is the app folder; the code folder is left to its default.
    store.create("work", std::nullopt, longDir);
    reload();
    controller.show(std::nullopt);
    select(1);
    processEvents();
    const QString full = QString::fromStdString(longDir);
    EXPECT_EQ(tab.detailAppValue().text(), full);
    EXPECT_EQ(tab.detailAppValue().toolTip(), full);
    // text() stays whole for copying and for the tool tip, while shownText() is what fits on the
    // line.
    const QString shown = tab.detailAppValue().shownText();
    EXPECT_NE(shown, full);
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2026")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/end"))) << shown.toStdString();
    // The label's right edge, in the tab's coordinates, has to stay inside the tab: a long path
    // must be shortened and not push the label out.
    EXPECT_LE(tab.detailAppValue().mapTo(&tab, QPoint(tab.detailAppValue().width(), 0)).x(), tab.width());

    ASSERT_EQ(tab.detailAppValue().actions().size(), 1);
    EXPECT_EQ(tab.detailAppValue().actions()[0]->text(), QStringLiteral("Copy Path"));
    // The copied text is the full path and not the shortened one on screen.
    tab.detailAppCopyItem().trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), full);
    tab.detailCodeCopyItem().trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(infos()[1].profile.codeDir));
}

TEST_F(ManageWindowTest, SecondaryTextFollowsThePalette) {
    reload();
    select(0);
    // The palette belongs to the whole application, so it is kept here and put back below, or
    // later tests would run on the dark one.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    processEvents();
    // Read before the palette is put back; the checks come after both colours are taken.
    const QColor onDark = tab.detailAppValue().palette().color(QPalette::WindowText);
    QApplication::setPalette(original);
    processEvents();
    const QColor onLight = tab.detailAppValue().palette().color(QPalette::WindowText);
    EXPECT_GT(onDark.lightnessF(), 0.8);
    EXPECT_LT(onDark.alphaF(), 1.0) << "fainter than the main text";
    // This stands on the palette the application had at the start, which has to be a light one.
    EXPECT_LT(onLight.lightnessF(), 0.3);
}

TEST_F(ManageWindowTest, RevealActsOnTheRightClickedRow) {
    create("work");
    reload();
    controller.show(std::nullopt);
    // Row 0 is selected while the menu is opened over row 1, so a reveal that went by the
    // selection would show the wrong folders.
    select(0);
    ASSERT_EQ(tab.tableMenu().actions().size(), 2);
    EXPECT_EQ(tab.tableMenu().actions()[0]->text(), QStringLiteral("Reveal Code Folder"));
    EXPECT_EQ(tab.tableMenu().actions()[1]->text(), QStringLiteral("Reveal Desktop Folder"));

    const int rowHeight = ProfileListLayout::rowHeight;
    // One and a half row heights down is the middle of row 1.
    tab.openTableMenu(QPoint(30, rowHeight + rowHeight / 2));
    EXPECT_EQ(tab.clickedRow(), 1);
    tab.revealAppItem().trigger();
    tab.tableMenu().hide();
    // Triggered after the menu was hidden: the clicked row has to be remembered past the closing
    // of the menu.
    tab.revealCodeItem().trigger();
    const auto work = infos()[1].profile;
    EXPECT_EQ(harness.workspace.revealed, (std::vector<std::string>{work.appDir, work.codeDir}));

    // Two and a half row heights down is below the last of the two rows. The earlier clicked row
    // must not be used again.
    tab.openTableMenu(QPoint(30, 2 * rowHeight + rowHeight / 2));
    tab.tableMenu().hide();
    tab.revealAppItem().trigger();
    EXPECT_EQ(harness.workspace.revealed.size(), 2u) << "empty space reveals nothing";
}

TEST_F(ManageWindowTest, PlaceholdersFollowTheTypedName) {
    controller.show(std::nullopt);
    tab.toggleAddForm();
    EXPECT_FALSE(tab.addForm().isHidden());
    EXPECT_EQ(tab.nameField().placeholderText(), QStringLiteral("Profile name"));
    EXPECT_EQ(tab.codeField().placeholderText(), QStringLiteral("~/.quillvesper/data/<name>/code"));
    EXPECT_EQ(tab.appField().placeholderText(), QStringLiteral("~/.quillvesper/data/<name>/app"));

    // The placeholders show where the folders would go for the name typed so far, with <name>
    // standing in while the field is empty.
    typeName(QStringLiteral("work"));
    EXPECT_EQ(tab.codeField().placeholderText(), QStringLiteral("~/.quillvesper/data/work/code"));
    EXPECT_EQ(tab.appField().placeholderText(), QStringLiteral("~/.quillvesper/data/work/app"));
    // Shown whole where it fits; where the field is too narrow the placeholder is shortened in
    // the middle, so the profile's own folder at its end stays in sight.
    processEvents();
    // The accessor gives a more general type, and shownPlaceholder() belongs to PathField. Were
    // the field of another class, the cast of a reference would throw and fail the test.
    const auto& field = dynamic_cast<const PathField&>(tab.codeField());
    EXPECT_EQ(field.shownPlaceholder(), field.placeholderText());
    const QString longName(60, QLatin1Char('w'));
    typeName(longName);
    processEvents();
    // The end of the path has to stay readable, so the last four letters of the name and the /code
    // after them are looked for.
    EXPECT_TRUE(field.shownPlaceholder().endsWith(longName.right(4) + QStringLiteral("/code")))
        << field.shownPlaceholder().toStdString();
    EXPECT_TRUE(field.shownPlaceholder().contains(QStringLiteral("\u2026"))) << field.shownPlaceholder().toStdString();

    // The field holds "work" and 60 letters more, 64 in all, so 64 backspaces empty it.
    for (int i = 0; i < 64; ++i) QTest::keyClick(&tab.nameField(), Qt::Key_Backspace);
    EXPECT_EQ(tab.codeField().placeholderText(), QStringLiteral("~/.quillvesper/data/<name>/code"));
    EXPECT_EQ(tab.appField().placeholderText(), QStringLiteral("~/.quillvesper/data/<name>/app"));
}

TEST_F(ManageWindowTest, FailedCreateShowsTheErrorAndKeepsTheForm) {
    reload();
    controller.show(std::nullopt);
    QTest::mouseClick(&tab.addButton(), Qt::LeftButton);
    ASSERT_FALSE(tab.addForm().isHidden());
    processEvents();  // lays the form out
    EXPECT_EQ(tab.createButton().text(), QStringLiteral("Create"));
    EXPECT_EQ(tab.cancelButton().text(), QStringLiteral("Cancel"));

    // The name field is still empty, so this create has to fail before anything reaches the store.
    QTest::mouseClick(&tab.createButton(), Qt::LeftButton);
    EXPECT_EQ(tab.errorLabel().text(), QStringLiteral("Name is required."));
    EXPECT_FALSE(tab.errorLabel().isHidden());
    EXPECT_FALSE(tab.addForm().isHidden());
    // A failed create must not report a change, or the agent would reconcile for nothing.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store.loadAll().size(), 1u);
    // A strong red part in the text colour stands for an error; the exact shade is left open.
    EXPECT_GT(tab.errorLabel().palette().color(QPalette::WindowText).redF(), 0.7) << "in red";

    // A taken name: the store's message, the input kept.
    create("work");
    typeName(QStringLiteral("work"));
    // Typed text in another field as well, so the failing create runs on a form with more than a
    // name in it.
    tab.codeField().setText(QStringLiteral("/typed"));
    tab.createProfile();
    EXPECT_EQ(tab.errorLabel().text(), QStringLiteral("A profile named \"work\" already exists."));
    EXPECT_EQ(tab.nameField().text(), QStringLiteral("work"));

    // Closing and opening again starts afresh.
    QTest::mouseClick(&tab.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(tab.addForm().isHidden());
    // Opening the form is what must leave its fields and its error empty; the next four checks
    // look at each in turn.
    tab.toggleAddForm();
    EXPECT_TRUE(tab.nameField().text().isEmpty());
    EXPECT_TRUE(tab.codeField().text().isEmpty());
    EXPECT_TRUE(tab.appField().text().isEmpty());
    EXPECT_TRUE(tab.errorLabel().text().isEmpty());
    EXPECT_EQ(tab.codeField().placeholderText(), QStringLiteral("~/.quillvesper/data/work/code"))
        << "the placeholders keep their last values";
}

TEST_F(ManageWindowTest, ReturnCreatesTheProfileAndClosesTheForm) {
    reload();
    controller.show(std::nullopt);
    tab.toggleAddForm();
    // Blanks around the name are dropped: the profile and its folder are both called work.
    typeName(QStringLiteral("  work "));
    QTest::keyClick(&tab.nameField(), Qt::Key_Return);

    EXPECT_TRUE(exists("work"));
    EXPECT_EQ(store.loadAll()[1].codeDir, harness.home.currentUserHome() + "/.quillvesper/data/work/code");
    EXPECT_TRUE(tab.addForm().isHidden());
    // One create gives one report, and the fixture's callback has already run when the key press
    // returns.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tab.tableView().rowCount(), 2) << "the list came back through update()";
}

TEST_F(ManageWindowTest, ChooseFillsItsFieldFromADirectorySheet) {
    controller.show(std::nullopt);
    tab.toggleAddForm();
    processEvents();
    // Set before the click, because the panel takes its answer from here when it opens.
    openPanel.setNextAnswer(std::string("/chosen/code"));
    QTest::mouseClick(&tab.chooseCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !tab.codeField().text().isEmpty(); }));
    EXPECT_EQ(tab.codeField().text(), QStringLiteral("/chosen/code"));
    // The panel's description is kept once answered, which lets the test check that it offered
    // single folders and no files.
    ASSERT_EQ(openPanel.answeredPanels().size(), 1u);
    EXPECT_FALSE(openPanel.answeredPanels()[0].canChooseFiles);
    EXPECT_TRUE(openPanel.answeredPanels()[0].canChooseDirectories);
    EXPECT_FALSE(openPanel.answeredPanels()[0].allowsMultipleSelection);

    tab.appField().setText(QStringLiteral("/typed/app"));
    // No value stands for Cancel.
    openPanel.setNextAnswer(std::nullopt);
    tab.chooseAppDir();
    // A cancelled panel changes nothing that could be waited for, so the used-up answer is the
    // sign that it was asked. The events after that give a wrong write the time to land.
    ASSERT_TRUE(waitFor([&] { return openPanel.pendingAnswers() == 0; }));
    processEvents();
    EXPECT_EQ(tab.appField().text(), QStringLiteral("/typed/app")) << "Cancel leaves the field";
}

TEST_F(ManageWindowTest, DeletingAStoppedProfileAsksFirst) {
    create("work");
    reload();
    controller.show(std::nullopt);
    select(1);

    // The second button, Cancel: the first round must leave the profile and the change count as
    // they were.
    alerts.setNextAnswer({firstButtonResponse + 1, {}});
    QTest::mouseClick(&tab.removeButton(), Qt::LeftButton);
    processEvents();
    ASSERT_EQ(alerts.answeredAlerts().size(), 1u);
    const AlertDescription& sheet = alerts.answeredAlerts()[0];
    EXPECT_EQ(sheet.messageText, "Delete profile \u201Cwork\u201D?");
    EXPECT_EQ(sheet.informativeText,
              "Its Claude Desktop and Claude Code data stay on disk; only the profile pointer is removed.");
    EXPECT_EQ(sheet.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_TRUE(exists("work")) << "cancelled";
    EXPECT_EQ(changes, 0);

    // Read before the removal, after which the list no longer holds the profile whose folder is
    // checked.
    const std::string appDir = infos()[1].profile.appDir;
    // The first button, Delete.
    alerts.setNextAnswer({firstButtonResponse, {}});
    tab.removeSelected();
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_FALSE(exists("work"));
    EXPECT_TRUE(std::filesystem::is_directory(appDir)) << "the data stays";
    EXPECT_EQ(tab.tableView().rowCount(), 1);
    // One more turn of the event loop, so that a second report of the same removal would be
    // counted.
    processEvents();
    EXPECT_EQ(changes, 1);
}

TEST_F(ManageWindowTest, DeletingARunningProfileQuitsItFirst) {
    create("work");
    running = {{"work", 42}};
    reload();
    // The running copy has the pid that infos() reports for work and the same app folder, so the
    // quit has something to find.
    auto copy = harness.runCopy(42, infos()[1].profile.appDir);
    controller.show(std::nullopt);
    select(1);

    alerts.setNextAnswer({firstButtonResponse, {}});
    tab.removeSelected();
    // The copy is asked to quit once, but it counts as running until the test says that it has
    // ended.
    ASSERT_TRUE(waitFor([&] { return copy->terminateRequests == 1; }));
    EXPECT_EQ(
        alerts.answeredAlerts()[0].informativeText,
        "This profile is currently running \u2014 deleting it will quit Claude first. Its Claude Desktop "
        "and Claude Code data stay on disk; only the profile pointer is removed.");

    // The list may change meanwhile; the sheet's copy decides what is deleted.
    running.clear();
    reload();
    // The queue's time moves only when the test moves it. Two seconds pass here with the copy
    // still running, and the profile must not be removed yet.
    harness.mainQueue.advance(2s);
    EXPECT_TRUE(exists("work")) << "not before the quit has settled";
    EXPECT_EQ(changes, 0);

    // From here the copy counts as ended; the removal follows when the queue's time moves on by
    // 250 ms.
    copy->terminated = true;
    harness.mainQueue.advance(250ms);
    EXPECT_FALSE(exists("work"));
    EXPECT_EQ(changes, 1);
}

TEST_F(ManageWindowTest, TheBuiltInProfileCannotBeRemoved) {
    reload();
    select(0);
    // An answer is laid out though none should be used. Were an alert to open, it would take this
    // one, and the pending count below would drop to 0.
    alerts.setNextAnswer({firstButtonResponse, {}});
    tab.removeSelected();
    processEvents();
    EXPECT_TRUE(alerts.answeredAlerts().empty()) << "no sheet";
    EXPECT_EQ(alerts.pendingAnswers(), 1u);
}

TEST_F(ManageWindowTest, OnlyTheLatestChangeCallbackFires) {
    int first = 0, second = 0;
    controller.setOnProfilesChanged([&] { ++first; });
    // Setting a callback replaces the one before, including the fixture's own from SetUp(), so the
    // list is not reloaded in this test.
    controller.setOnProfilesChanged([&] { ++second; });
    tab.toggleAddForm();
    typeName(QStringLiteral("work"));
    tab.createProfile();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// The option rows in the Settings tab (the row class has no meta-object of its own).
std::vector<LinkHandlerOption*> linkOptions(ManageWindowController& controller) {
    // findChildren() tells classes apart by their meta-object, so it is asked for plain widgets at
    // any depth and the cast picks out the rows.
    std::vector<LinkHandlerOption*> found;
    for (QWidget* child : controller.settingsVC().findChildren<QWidget*>())
        if (auto* option = dynamic_cast<LinkHandlerOption*>(child)) found.push_back(option);
    return found;
}

TEST(ManageWindowLinksTest, TheSettingsTabHoldsTheLinksOptionWhenTheAgentOffersOne) {
    // The linkHandlers port is not set here, and without it the Settings tab has no such row.
    ManageWindowHarness withoutOption;
    ManageWindowController plain(withoutOption.ports());
    EXPECT_TRUE(linkOptions(plain).empty());

    ManageWindowHarness harness;
    FakeUserDefaults defaults;
    FakeSchemeHandlers desktop;
    // Another program handles the links at the start, which gives the second click something to
    // put back.
    desktop.handlers[LinkHandlerRegistration::linkType] = "claude-desktop.desktop";
    LinkHandlerRegistration registration(defaults, desktop);
    // ports() returns a copy, so the pointer is set on that copy, and before the controller is
    // built from it. The registration is declared earlier than the controller and so outlives it.
    ManageWindowPorts ports = harness.ports();
    ports.linkHandlers = &registration;
    ManageWindowController controller(ports);
    const auto options = linkOptions(controller);
    ASSERT_EQ(options.size(), 1);
    QCheckBox& box = options.front()->checkBox();
    EXPECT_EQ(box.text(), QStringLiteral("Send Claude links to the profile that asked"));
    EXPECT_FALSE(box.isChecked()) << "off by default";
    // Ticking the box makes the agent's entry the handler; unticking hands the links back to the
    // program that had them before.
    box.click();
    EXPECT_EQ(desktop.defaultHandler(LinkHandlerRegistration::linkType), LinkHandlerRegistration::entry);
    box.click();
    EXPECT_EQ(desktop.defaultHandler(LinkHandlerRegistration::linkType), "claude-desktop.desktop");
}

// However wide the window is made by a long path, every wrapped text of the Settings tab has the
// height its lines need at the width it is given.
TEST(ManageWindowLinksTest, WrappedTextsOfTheSettingsTabAreNeverCut) {
    // Three lengths of folder name, for a short, a middling and a very long path in the Settings
    // tab. A new window is built for each.
    for (const std::size_t folder : {std::size_t{1}, std::size_t{40}, std::size_t{90}}) {
        ManageWindowHarness harness;
        const std::string bundle = ClaudeControlHarness::makeBundle(harness.harness.temp.str() + "/" +
                                                                    std::string(folder, 'x') + "/Claude.app");
        // Set before the controller is made, so the window finds this path when it first asks
        // where Claude is.
        harness.harness.defaults.set("ClaudeAppPath", bundle);
        FakeUserDefaults defaults;
        FakeSchemeHandlers desktop;
        LinkHandlerRegistration registration(defaults, desktop);
        ManageWindowPorts ports = harness.ports();
        ports.linkHandlers = &registration;
        ManageWindowController controller(ports);
        controller.show(ManageWindow::Tab::settings);
        processEvents();
        int wrapped = 0;
        for (QLabel* label : controller.settingsVC().findChildren<QLabel*>()) {
            // Labels of one line, hidden ones and empty ones have no wrapped lines that could be
            // cut.
            if (!label->wordWrap() || label->isHidden() || label->text().isEmpty()) continue;
            ++wrapped;
            // heightForWidth() gives the height the wrapped lines need at the label's present
            // width; anything lower would cut the last line.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << folder << ": " << label->text().left(40).toStdString() << " in " << label->width() << " px";
        }
        // Without this the test would pass with no label checked at all.
        EXPECT_GE(wrapped, 1) << folder;
        // The window is put away and its events run while this round's harness still exists; both
        // are destroyed at the end of the round.
        controller.window().hide();
        processEvents();
    }
}

}  // namespace
}  // namespace qv::test
