/*
 * Checks how alert descriptions turn into message boxes and how the presenter brings answers back,
 * from real clicks and keys or from answers queued beforehand. Content and layout are checked on
 * an AlertBox built directly, without the presenter. Modal runs block in their own event loop, so
 * a timer started beforehand acts on the box from inside that loop. Sheets return at once, so
 * their tests wait for the completion to be called. Boxes are found through QApplication's
 * application-wide widget lists.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <QAccessible>
#include <QLabel>
#include <QTextBoundaryFinder>

#include "core/menubar/StartupPicker.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/AlertBox.h"
#include "ui/dialogs/QtAlertPresenter.h"

namespace qv::test {
namespace {

// The start-up picker's shape: three boxes, the first at the top, the second ticked.
AlertDescription picker() {
    AlertDescription alert;
    alert.messageText = "Start Claude";
    alert.informativeText = "Nothing is running. Choose which profiles to start:";
    alert.buttons = {"Start", "Cancel"};
    alert.accessorySize = {240, 66};
    // Frame y grows upwards here: "default" at y 44 with height 22 ends at 66, the accessory's
    // full height, so it is the top row, and "home" at y 0 is the bottom one.
    alert.checkboxes = {{"default", {{0, 44}, {240, 22}}, false},
                        {"work", {{0, 22}, {240, 22}}, true},
                        {"home", {{0, 0}, {240, 22}}, false}};
    return alert;
}

// Runs the alert for real and acts on it once it shows.
AlertAnswer runAndThen(QtAlertPresenter& presenter, const AlertDescription& alert,
                       const std::function<void(AlertBox&)>& act) {
    bool acted = false;
    QTimer timer;
    timer.setInterval(5);
    // The timer repeats because the box may not be up at the first tick; ticks that find no
    // visible AlertBox do nothing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<AlertBox*>(QApplication::activeModalWidget());
        if (!box || acted || !box->isVisible()) return;
        // Set before acting, not after: act may process events itself, and a tick arriving then
        // would otherwise act a second time.
        acted = true;
        act(*box);
    });
    // Must start before runModal, which returns only once the alert is answered; the ticks are
    // delivered by the modal box's event loop.
    timer.start();
    AlertAnswer answer = presenter.runModal(alert);
    EXPECT_TRUE(acted);
    return answer;
}

// Queued answers are used up in the order they were set, one per alert. An answer without checkbox
// states takes the description's ticks, here false, true, false; an answer that has states
// replaces them.
TEST(QtAlertPresenterTest, AQueuedAnswerAnswersWithoutShowing) {
    QtAlertPresenter presenter;
    // Responses count up from firstButtonResponse in button order, so + 1 is "Cancel".
    presenter.setNextAnswer({firstButtonResponse + 1, {}});
    presenter.setNextAnswer({firstButtonResponse, {true, false, true}});

    const AlertAnswer cancelled = presenter.runModal(picker());
    EXPECT_EQ(cancelled.response, firstButtonResponse + 1);
    EXPECT_EQ(cancelled.checkboxStates, (std::vector<bool>{false, true, false})) << "boxes untouched";

    const AlertAnswer started = presenter.runModal(picker());
    EXPECT_EQ(started.checkboxStates, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(presenter.answeredAlerts().size(), 2u);
    EXPECT_EQ(presenter.answeredAlerts()[0].messageText, "Start Claude");
    EXPECT_EQ(presenter.pendingAnswers(), 0u);
}

TEST(QtAlertPresenterTest, BoxShowsTheDescription) {
    AlertDescription alert = picker();
    alert.style = AlertStyle::critical;
    AlertBox box(alert);
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_EQ(box.text(), QStringLiteral("Start Claude"));
    EXPECT_EQ(box.informativeText(), QStringLiteral("Nothing is running. Choose which profiles to start:"));
    ASSERT_EQ(box.alertButtons().size(), 2u);
    EXPECT_EQ(box.alertButtons()[0]->text(), QStringLiteral("Start"));
    // The first button is the default one and "Cancel" takes Escape through its reject role; the
    // key tests further down depend on both.
    EXPECT_EQ(box.defaultButton(), box.alertButtons()[0]);
    EXPECT_EQ(box.escapeButton(), box.alertButtons()[1]);
    EXPECT_EQ(box.buttonRole(box.alertButtons()[1]), QMessageBox::RejectRole);

    // A description without buttons still gets one, "OK", so the box can be answered.
    AlertDescription single;
    single.messageText = "quillvesper: configuration error";
    AlertBox ok(single);
    ASSERT_EQ(ok.alertButtons().size(), 1u);
    EXPECT_EQ(ok.alertButtons()[0]->text(), QStringLiteral("OK"));

    AlertDescription removal;
    removal.buttons = {"Delete", "Cancel"};
    // The flag changes the first button's role only; it stays the default button.
    removal.hasDestructiveAction = true;
    AlertBox destructive(removal);
    EXPECT_EQ(destructive.buttonRole(destructive.alertButtons()[0]), QMessageBox::DestructiveRole);
    EXPECT_EQ(destructive.defaultButton(), destructive.alertButtons()[0]);
}

// The start-up picker offers, and shows the program's own icon; a warning shows the warning sign.
TEST(QtAlertPresenterTest, ThePickerShowsTheProgramsIconAndAWarningItsStyles) {
    QPixmap own(64, 64);
    // One flat colour lets the middle pixel be compared whatever size the box scales the icon to.
    own.fill(QColor(0x12, 0x80, 0x40));
    QApplication::setWindowIcon(QIcon(own));
    const AlertDescription offer = StartupPicker::describe({{{"default", "/c", "/a"}, false, std::nullopt}}, "default");
    AlertBox picker(offer);
    EXPECT_EQ(picker.icon(), QMessageBox::NoIcon);
    const QImage shown = picker.iconPixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0x12, 0x80, 0x40));

    AlertBox warning(StartupPicker::describeNotFound());
    EXPECT_EQ(warning.icon(), QMessageBox::Warning);
    // The window icon belongs to the whole application, so it is cleared for the tests that
    // follow.
    QApplication::setWindowIcon(QIcon());
}

// A path in the text is never broken across lines, whatever the width; the words are as written.
TEST(QtAlertPresenterTest, APathInTheTextIsKeptOnOneLine) {
    const AlertDescription notFound = StartupPicker::describeNotFound();
    // Makes sure the message has a path at all; the checks below would mean nothing without one.
    ASSERT_NE(notFound.informativeText.find("~/Applications"), std::string::npos);
    AlertBox box(notFound);
    const QString shown = box.informativeText();
    QString read = shown;
    // U+2060 is the word joiner, invisible and forbidding a line break beside it. With the joiners
    // removed, the shown text must equal the description's.
    read.remove(QChar(0x2060));
    EXPECT_EQ(read.toStdString(), notFound.informativeText);
    // A screen reader reads the words as written.
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label))->text(QAccessible::Name).toStdString(),
              notFound.informativeText);

    const qsizetype path = shown.indexOf(QStringLiteral("~/"));
    ASSERT_GE(path, 0);
    const qsizetype end = shown.indexOf(QLatin1Char(')'), path);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
    // Starts one past the "~", since a break before the whole path is allowed, and stops before
    // the closing bracket.
    for (qsizetype at = path + 1; at < end; ++at) {
        lines.setPosition(at);
        EXPECT_FALSE(lines.isAtBoundary()) << "a line may break at " << at << " in " << shown.mid(path, end - path).toStdString();
    }
    // A sentence's own words still break.
    lines.setPosition(shown.indexOf(QStringLiteral("Claude Desktop")) + 7);
    EXPECT_TRUE(lines.isAtBoundary());
}

TEST(QtAlertPresenterTest, CheckboxesStackTopToBottomAsTheirFramesPlaceThem) {
    AlertDescription alert = picker();
    // Listed bottom first: the frames, not the list, decide the order on screen.
    std::swap(alert.checkboxes[0].frame, alert.checkboxes[2].frame);
    AlertBox box(alert);
    box.show();
    ASSERT_EQ(box.checkboxes().size(), 3u);
    // Positions are mapped to the box so that widgets with different parents compare. Qt's y grows
    // downwards, so a smaller value is higher on screen: after the swap box 2 has frame y 44 and
    // comes first, box 0 has y 0 and comes last.
    const auto top = [&](std::size_t i) { return box.checkboxes()[i]->mapTo(&box, QPoint(0, 0)).y(); };
    EXPECT_LT(top(2), top(1));
    EXPECT_LT(top(1), top(0));
    // Only the screen order follows the frames; checkboxes() keeps the description's order.
    EXPECT_EQ(box.checkboxes()[1]->text(), QStringLiteral("work"));
    EXPECT_TRUE(box.checkboxes()[1]->isChecked());
    // Between the texts and the buttons.
    EXPECT_LT(top(0), box.alertButtons()[0]->mapTo(&box, QPoint(0, 0)).y());
    box.hide();
}

TEST(QtAlertPresenterTest, ReturnAnswersTheFirstButtonWithTheBoxesAsTicked) {
    QtAlertPresenter presenter;
    const AlertAnswer answer = runAndThen(presenter, picker(), [](AlertBox& box) {
        // Clicks toggle: from false, true, false, clicking the first two gives true, false, false.
        box.checkboxes()[0]->click();
        box.checkboxes()[1]->click();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(answer.response, firstButtonResponse);
    EXPECT_EQ(answer.checkboxStates, (std::vector<bool>{true, false, false}));
}

TEST(QtAlertPresenterTest, EscapeAnswersCancel) {
    QtAlertPresenter presenter;
    const AlertAnswer answer =
        runAndThen(presenter, picker(), [](AlertBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(answer.response, firstButtonResponse + 1);
}

TEST(QtAlertPresenterTest, SheetAnswersThroughItsCompletion) {
    QtAlertPresenter presenter;
    QWidget window;
    window.show();
    // Empty until the completion runs, which tells "not answered yet" from any answer.
    std::optional<AlertAnswer> answer;
    presenter.beginSheet(picker(), &window, [&](AlertAnswer a) { answer = a; });
    // AlertBox has no meta-object of its own: found as the message box it is.
    auto* box = dynamic_cast<AlertBox*>(window.findChild<QMessageBox*>());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(answer) << "returns before the answer";
    box->alertButtons()[1]->click();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->response, firstButtonResponse + 1);

    // With a queued answer the completion still comes later, never inside the call.
    answer.reset();
    presenter.setNextAnswer({firstButtonResponse, {}});
    presenter.beginSheet(picker(), &window, [&](AlertAnswer a) { answer = a; });
    EXPECT_FALSE(answer);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->response, firstButtonResponse);
}

// The message texts of the alerts on screen other than the picker.
QStringList standaloneAlertsShown() {
    QStringList texts;
    // topLevelWidgets also lists hidden windows, hence the visibility test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<AlertBox*>(widget); box && box->isVisible() && box->text() != "Start Claude")
            texts << box->text();
    return texts;
}

// Has no buttons, so its box gets the single "OK" that the test below clicks as alertButtons()[0].
AlertDescription notice(const std::string& text) {
    AlertDescription alert;
    alert.messageText = text;
    return alert;
}

TEST(QtAlertPresenterTest, StandaloneAlertsWaitForTheModalOneAndWhileHeldThenShowOneAtATime) {
    QtAlertPresenter presenter;
    std::vector<std::string> answered;
    // The name is captured by value because the completion runs long after record has returned.
    const auto record = [&](const std::string& name) { return [&answered, name](AlertAnswer) { answered.push_back(name); }; };
    presenter.holdStandaloneAlerts();
    // A null parent makes the alert standalone; with the hold on, it has to queue.
    presenter.beginSheet(notice("first"), nullptr, record("first"));
    // Starts non-empty so that the emptiness check fails if the lambda never ran.
    QStringList shownDuringPicker = {QStringLiteral("not looked at")};
    runAndThen(presenter, picker(), [&](AlertBox& box) {
        presenter.beginSheet(notice("second"), nullptr, record("second"));
        // Gives a wrongly shown alert the chance to appear while the picker is still open.
        QApplication::processEvents();
        shownDuringPicker = standaloneAlertsShown();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_TRUE(shownDuringPicker.isEmpty()) << shownDuringPicker.join(", ").toStdString();
    EXPECT_TRUE(standaloneAlertsShown().isEmpty()) << "shown while still held";

    presenter.releaseStandaloneAlerts();
    // Comparing the whole list also proves that "second" is not up beside "first".
    ASSERT_TRUE(waitFor([] { return standaloneAlertsShown() == QStringList{QStringLiteral("first")}; }))
        << standaloneAlertsShown().join(", ").toStdString();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<AlertBox*>(widget); box && box->isVisible()) box->alertButtons()[0]->click();
    ASSERT_TRUE(waitFor([] { return standaloneAlertsShown() == QStringList{QStringLiteral("second")}; }))
        << standaloneAlertsShown().join(", ").toStdString();
    // "second" shows only after "first" was answered, so exactly one completion has run by now.
    EXPECT_EQ(answered, std::vector<std::string>{"first"});
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<AlertBox*>(widget); box && box->isVisible()) box->alertButtons()[0]->click();
    ASSERT_TRUE(waitFor([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered, (std::vector<std::string>{"first", "second"}));
}

// Qt takes "&" in a button's text as the mark of a mnemonic, so a name holding one must be escaped
// to show as written. The accessible name has no such rule and must equal the plain name.
TEST(QtAlertPresenterTest, NamesShowAsWrittenOnBoxesAndButtons) {
    AlertDescription alert = picker();
    alert.checkboxes.clear();
    alert.buttons.clear();
    for (const QString& name : namesWithAmpersands()) {
        alert.checkboxes.push_back({name.toStdString(), {{0, 0}, {240, 22}}, false});
        alert.buttons.push_back(name.toStdString());
    }
    AlertBox box(alert);
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        const QString name = namesWithAmpersands()[static_cast<qsizetype>(i)];
        EXPECT_EQ(shownWithoutMnemonic(box.checkboxes()[i]->text()), name);
        EXPECT_EQ(box.checkboxes()[i]->accessibleName(), name);
        EXPECT_EQ(shownWithoutMnemonic(box.alertButtons()[i]->text()), name);
    }
}

}  // namespace
}  // namespace qv::test
