/*
 * Checks the profile chooser in two ways: by building the dialog directly and reading its widgets,
 * and by asking the presenter for an answer and comparing the index it returns. One shared
 * description with three entries feeds the tests, so an expected index points into work, R&D,
 * default in that order. Answers come either from keys pressed in the open dialog or from a queue
 * filled beforehand.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "core/profiles/ProfileColor.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/ImagePainter.h"
#include "ui/dialogs/ProfileChooserDialog.h"
#include "ui/dialogs/QtProfileChooser.h"

namespace qv::test {
namespace {

ChooserDescription chooser() {
    ChooserDescription description{"Open Claude Link", "Which profile should open this link?",
                                   "claude://login/x?code=1", {}, "Open"};
    for (const char* name : {"work", "R&D", "default"})
        description.entries.push_back({name, ProfileColor::dotImage(name, false, false)});
    return description;
}

// Runs the chooser for real and presses keys in it once it shows.
std::optional<std::size_t> runAndPress(const std::vector<Qt::Key>& keys) {
    QtProfileChooser presenter;
    bool pressed = false;
    QTimer timer;
    timer.setInterval(5);
    // runModal blocks in its own event loop, so the keys have to come from something that loop
    // runs, such as this timer.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<ProfileChooserDialog*>(QApplication::activeModalWidget());
        if (!dialog || pressed || !dialog->isVisible()) return;
        // Set before the keys go out, so that a later tick cannot press them a second time.
        pressed = true;
        for (const Qt::Key key : keys) QTest::keyClick(&dialog->list(), key);
    });
    timer.start();
    const auto answer = presenter.runModal(chooser());
    // Fails when runModal came back without a visible dialog to press keys in.
    EXPECT_TRUE(pressed);
    return answer;
}

TEST(ProfileChooserDialogTest, ListsTheEntriesInOrderWithTheirDotsAsWritten) {
    ProfileChooserDialog dialog(chooser());
    ASSERT_EQ(dialog.list().count(), 3);
    EXPECT_EQ(dialog.list().item(0)->text(), "work");
    EXPECT_EQ(dialog.list().item(1)->text(), "R&D");
    EXPECT_EQ(dialog.list().item(2)->text(), "default");
    EXPECT_EQ(dialog.list().currentRow(), 0);
    const QImage dot = dialog.list().item(1)->icon().pixmap(10, 10).toImage();
    EXPECT_TRUE(sameColor(dot.pixelColor(5, 5), ImagePainter::toQColor(ProfileColor::dotColor("R&D", false))));
    EXPECT_EQ(dialog.windowTitle(), "Open Claude Link");
}

TEST(ProfileChooserDialogTest, ReturnTakesTheSelectedEntryAndEscapeTakesNone) {
    EXPECT_EQ(runAndPress({Qt::Key_Return}), 0u);
    // Row 0 starts selected, so one Down moves to row 1 and Return answers index 1.
    EXPECT_EQ(runAndPress({Qt::Key_Down, Qt::Key_Return}), 1u);
    EXPECT_EQ(runAndPress({Qt::Key_Down, Qt::Key_Escape}), std::nullopt);
}

TEST(ProfileChooserDialogTest, QueuedAnswersAnswerWithoutShowing) {
    QtProfileChooser presenter;
    presenter.setNextAnswer(2);
    presenter.setNextAnswer(std::nullopt);
    EXPECT_EQ(presenter.runModal(chooser()), 2u);
    EXPECT_EQ(presenter.runModal(chooser()), std::nullopt);
}

}  // namespace
}  // namespace qv::test
