/*
 * Covers the open panel at two levels. The presenter is given queued answers and must hand them
 * out in order, or later through a completion when used as a sheet. The dialog itself is built
 * from options and checked for its file mode, its labels, which choices it accepts and which
 * entries its filters show. The last two tests lay out a temporary folder of sample files and wait
 * for the dialog, since it shows and lists its contents through the event loop.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QListView>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/OpenPanelDialog.h"
#include "ui/dialogs/QtOpenPanel.h"

namespace qv::test {
namespace {

TEST(QtOpenPanelTest, AQueuedAnswerAnswersWithoutShowing) {
    QtOpenPanel panel;
    panel.setNextAnswer(std::string("/somewhere/Claude.app"));
    // An empty answer stands for a cancelled panel and takes its turn in the queue like a path.
    panel.setNextAnswer(std::nullopt);
    OpenPanelOptions options;
    options.applicationsOnly = true;
    EXPECT_EQ(panel.runModal(options), "/somewhere/Claude.app");
    EXPECT_EQ(panel.runModal(options), std::nullopt);
    ASSERT_EQ(panel.answeredPanels().size(), 2u);
    EXPECT_TRUE(panel.answeredPanels()[0].applicationsOnly);
}

TEST(QtOpenPanelTest, SheetAnswersLater) {
    QtOpenPanel panel;
    panel.setNextAnswer(std::string("/data/code"));
    // Two levels are needed: the outer optional tells whether the completion has run, the inner
    // one is the answer it was given, which may itself be empty.
    std::optional<std::optional<std::string>> answer;
    panel.beginSheet({}, nullptr, [&](std::optional<std::string> path) { answer = path; });
    EXPECT_FALSE(answer);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "/data/code");
}

TEST(OpenPanelDialogTest, ChoosesFilesOrDirectoriesAsAsked) {
    OpenPanelOptions directories;
    directories.canChooseFiles = false;
    directories.canChooseDirectories = true;
    EXPECT_EQ(OpenPanelDialog(directories).fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(OpenPanelDialog(directories).testOption(QFileDialog::ShowDirsOnly));

    // Untouched options ask for one existing file; allowing a multiple selection only widens that
    // to several.
    OpenPanelOptions files;
    EXPECT_EQ(OpenPanelDialog(files).fileMode(), QFileDialog::ExistingFile);
    files.allowsMultipleSelection = true;
    EXPECT_EQ(OpenPanelDialog(files).fileMode(), QFileDialog::ExistingFiles);

    OpenPanelOptions applications;
    applications.applicationsOnly = true;
    applications.prompt = "Choose";
    applications.message = "Couldn't find Claude Desktop. Choose its program, its AppImage or its .desktop entry to continue.";
    OpenPanelDialog dialog(applications);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile) << "a program is a file";
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Choose"));
    // The label is looked up by its object name, so renaming it in the dialog makes this lookup
    // return null.
    const auto* message = dialog.findChild<QLabel*>(QStringLiteral("openPanelMessage"));
    ASSERT_NE(message, nullptr) << "the message is not inside the dialog";
    EXPECT_EQ(message->text().toStdString(), applications.message);
    EXPECT_TRUE(message->wordWrap());
}

TEST(OpenPanelDialogTest, ApplicationsOnlyAcceptsWhatClaudeMayBeInstalledAsAndOpensAnyOtherFolder) {
    TempDir temp;
    namespace fs = std::filesystem;
    const fs::path root = temp.path();
    // Claude.app is a directory here, not a file, so the dialog has to treat it differently from
    // other folders.
    fs::create_directories(root / "Apps/Claude.app/Contents/MacOS");
    for (const char* file : {"claude-desktop", "Claude-1.0.AppImage", "com.anthropic.Claude.desktop", "notes.txt"})
        std::ofstream(root / "Apps" / file) << "x";
    // claude-desktop has no suffix to be known by, so it is given execute permission; the files
    // written above get none by default.
    fs::permissions(root / "Apps/claude-desktop", fs::perms::owner_all);
    const QString apps = QString::fromStdString((root / "Apps").string());

    // What accepting each choice does: chosen, or the panel stays open.
    const std::vector<std::pair<const char*, bool>> choices = {
        {"claude-desktop", true}, {"Claude-1.0.AppImage", true}, {"com.anthropic.Claude.desktop", true},
        {"Claude.app", true}, {"notes.txt", false}};
    for (const auto& [name, chosen] : choices) {
        // Each choice gets a fresh dialog, so an accepted path cannot carry over to the next one.
        OpenPanelOptions options;
        options.applicationsOnly = true;
        options.initialDirectory = apps.toStdString();
        OpenPanelDialog dialog(options);
        dialog.open();
        ASSERT_TRUE(waitFor([&] { return dialog.isVisible(); }));
        const QString path = apps + QStringLiteral("/") + QString::fromUtf8(name);
        dialog.selectFile(path);
        dialog.accept();
        // For notes.txt accept must leave the dialog open with no chosen path; for the other four
        // it closes with the full path.
        EXPECT_EQ(dialog.isVisible(), !chosen) << name;
        EXPECT_EQ(dialog.chosenPath(), chosen ? std::optional(path.toStdString()) : std::nullopt) << name;
        // Closes the dialog that refused its choice, before the loop goes on to the next.
        dialog.reject();
    }

    OpenPanelOptions options;
    options.applicationsOnly = true;
    // Starts one level above Apps, so that entering Apps is a visible change of directory.
    options.initialDirectory = temp.str();
    OpenPanelDialog dialog(options);
    dialog.open();
    ASSERT_TRUE(waitFor([&] { return dialog.isVisible(); }));
    dialog.selectFile(apps);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "a plain folder is opened, not chosen";
    // The path is cleaned first so that only the folder counts, not the way its path is spelled.
    EXPECT_EQ(QDir::cleanPath(dialog.directory().absolutePath()), apps);
}

TEST(OpenPanelDialogTest, TheFirstFilterShowsOnlyWhatMayBeClaudeAndAllFilesShowsTheRest) {
    TempDir temp;
    namespace fs = std::filesystem;
    const fs::path apps = temp.path() / "Apps";
    fs::create_directories(apps / "Claude.app/Contents/MacOS");
    fs::create_directories(apps / "folder");
    for (const char* file : {"claude-desktop", "Claude-1.0.AppImage", "claude.desktop", "notes.txt", "data.bin"})
        std::ofstream(apps / file) << "x";
    fs::permissions(apps / "claude-desktop", fs::perms::owner_all);

    OpenPanelOptions options;
    options.applicationsOnly = true;
    options.initialDirectory = apps.string();
    OpenPanelDialog dialog(options);
    EXPECT_EQ(dialog.nameFilters(), (QStringList{OpenPanelDialog::applicationsFilter(), QStringLiteral("All Files (*)")}));
    EXPECT_EQ(dialog.selectedNameFilter(), OpenPanelDialog::applicationsFilter());
    dialog.open();
    // This is the object name QFileDialog gives its own list, so the test depends on Qt's widget
    // dialog and not a native one.
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    const auto shown = [&] {
        QStringList names;
        // The root is read again on each call, because the view may get a new one while the folder
        // is still loading.
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names << list->model()->index(row, 0, root).data().toString();
        // Sorted so that the order of the view does not matter. The sort is case-sensitive, which
        // puts the capital C names before the small ones in the expected list.
        names.sort();
        return names;
    };
    // Plain folders stay listed under the first filter, since the user has to be able to walk
    // through them.
    const QStringList applications = {"Claude-1.0.AppImage", "Claude.app", "claude-desktop", "claude.desktop", "folder"};
    EXPECT_TRUE(waitFor([&] { return shown() == applications; })) << shown().join(", ").toStdString();

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(1);
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so it
    // is sent by hand to make the dialog apply the filter.
    Q_EMIT types->activated(1);
    // The two extra entries are notes.txt and data.bin: 5 + 2 = 7.
    EXPECT_TRUE(waitFor([&] { return shown().size() == applications.size() + 2; })) << shown().join(", ").toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("notes.txt")));
    dialog.reject();
}

}  // namespace
}  // namespace qv::test
