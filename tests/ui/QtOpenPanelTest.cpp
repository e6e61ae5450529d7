#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/OpenPanelDialog.h"
#include "ui/QtOpenPanel.h"

namespace qv::test {
namespace {

TEST(QtOpenPanelTest, AQueuedAnswerAnswersWithoutShowing) {
    QtOpenPanel panel;
    panel.setNextAnswer(std::string("/somewhere/Claude.app"));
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

    OpenPanelOptions files;
    EXPECT_EQ(OpenPanelDialog(files).fileMode(), QFileDialog::ExistingFile);
    files.allowsMultipleSelection = true;
    EXPECT_EQ(OpenPanelDialog(files).fileMode(), QFileDialog::ExistingFiles);

    OpenPanelOptions applications;
    applications.applicationsOnly = true;
    applications.prompt = "Choose";
    EXPECT_EQ(OpenPanelDialog(applications).fileMode(), QFileDialog::Directory) << "a bundle is a directory";
    EXPECT_EQ(OpenPanelDialog(applications).labelText(QFileDialog::Accept), QStringLiteral("Choose"));
}

TEST(OpenPanelDialogTest, ApplicationsOnlyAcceptsABundleAndOpensAnyOtherFolder) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "Apps/Claude.app/Contents/MacOS");
    const QString apps = QString::fromStdString((temp.path() / "Apps").string());
    const QString bundle = apps + QStringLiteral("/Claude.app");
    EXPECT_TRUE(OpenPanelDialog::isApplicationBundle(bundle));
    EXPECT_FALSE(OpenPanelDialog::isApplicationBundle(apps));
    EXPECT_FALSE(OpenPanelDialog::isApplicationBundle(apps + QStringLiteral("/Missing.app")));

    OpenPanelOptions options;
    options.applicationsOnly = true;
    options.initialDirectory = temp.str();
    OpenPanelDialog dialog(options);
    dialog.open();
    ASSERT_TRUE(waitFor([&] { return dialog.isVisible(); }));

    dialog.selectFile(apps);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "a plain folder is opened, not chosen";
    EXPECT_EQ(QDir::cleanPath(dialog.directory().absolutePath()), apps);

    dialog.selectFile(bundle);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPath(), bundle.toStdString());
}

}  // namespace
}  // namespace qv::test
