// The launcher's actions in a user's entry in temporary data folders, over the installed entry,
// checked with desktop-file-validate.

#include "linux/system/LauncherActions.h"

#include <QProcess>

#include <gtest/gtest.h>

#include "tests/support/DesktopFileValidate.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Construction puts the installed entry under the system folder, while the user's own entry does
// not exist until an update writes it. Tests read the result back through own(), so they check the
// bytes on disk.
class LauncherActionsTest : public ::testing::Test {
protected:
    LauncherActionsTest() { writeFile(installed(), readFile(QV_INSTALLED_ENTRY)); }

    fs::path installed() const { return data.path() / "system" / "applications" / LauncherActions::entryName; }
    fs::path own() const { return data.path() / "home" / "applications" / LauncherActions::entryName; }

    // A new object is made at each call, so whatever a second update knows of the first comes from
    // the files. The default program path contains a space, so an Exec line is valid only if it
    // quotes the path.
    LauncherActions actions(const std::string& program = "/opt/quill vesper/bin/quillvesper") const {
        return LauncherActions({(data.path() / "home").string(), {(data.path() / "system").string()}, program});
    }

    static std::string complaints(const fs::path& entry) { return desktopFileComplaints(entry); }

    TempDir data;
};

TEST_F(LauncherActionsTest, OneValidActionAProfileWithItsNameQuotedForExec) {
    // Eight names give seven actions, start-0 to start-6: the one with the percent sign is
    // dropped, and the update still succeeds.
    ASSERT_TRUE(actions().update({"default", "work", "R&D", "a\"b", "$HOME", "back\\slash", "ünï", "100%"}));
    const std::string text = readFile(own());
    EXPECT_EQ(complaints(own()), "") << text;

    const std::string program = "\"/opt/quill vesper/bin/quillvesper\"";
    EXPECT_NE(text.find("\nExec=" + program + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nActions=start-0;start-1;start-2;start-3;start-4;start-5;start-6;\n"), std::string::npos)
        << text;
    // The installed entry's keys are kept.
    EXPECT_NE(text.find("\nIcon=quillvesper\n"), std::string::npos) << text;
    // Exec values are escaped twice, first for the quoted argument, then as a key file string. For
    // back\slash the quoting gives back\\slash and the string rule doubles that to four
    // backslashes. Name takes the second step only, so it has two.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Start default", program + " --start \"default\""},
        {"Start work", program + " --start \"work\""},
        {"Start R&D", program + " --start \"R&D\""},
        {"Start a\"b", program + " --start \"a\\\\\"b\""},
        {"Start $HOME", program + " --start \"\\\\$HOME\""},
        {"Start back\\\\slash", program + " --start \"back\\\\\\\\slash\""},
        {"Start ünï", program + " --start \"ünï\""},
    };
    // Searching for heading, Name and Exec as one block ties a name to its own command; separate
    // searches would also pass if two were swapped.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string group = "\n[Desktop Action start-" + std::to_string(i) + "]\nName=" + expected[i].first +
                                  "\nExec=" + expected[i].second + "\n";
        EXPECT_NE(text.find(group), std::string::npos) << group << "\nin\n" << text;
    }
    // No Exec line can carry a % that is not a field code: that profile gets no action.
    EXPECT_EQ(text.find("100%"), std::string::npos) << text;
}

TEST_F(LauncherActionsTest, FollowsTheProfilesAndLeavesAUsersOwnEntryAlone) {
    ASSERT_TRUE(actions().update({"default", "work"}));
    ASSERT_TRUE(actions().update({"default"}));
    const std::string text = readFile(own());
    EXPECT_EQ(text.find("work"), std::string::npos) << text;
    EXPECT_NE(text.find("\nActions=start-0;\n"), std::string::npos) << text;
    EXPECT_EQ(complaints(own()), "") << text;

    // This entry stands where the update would write. The refusal must leave it byte for byte as
    // it was.
    const std::string users = "[Desktop Entry]\nType=Application\nName=mine\nExec=quillvesper\n";
    writeFile(own(), users);
    EXPECT_FALSE(actions().update({"default", "work"}));
    EXPECT_EQ(readFile(own()), users);
}

TEST_F(LauncherActionsTest, WritesNothingWhereNoEntryIsInstalledOrThePathCannotBeNamed) {
    // The installed entry is still there, so the line break in the program's path is the only
    // ground for refusing. The next case turns that round: a usable path, but no installed entry.
    EXPECT_FALSE(actions("/opt/line\nbreak/quillvesper").update({"default"}));
    EXPECT_FALSE(fs::exists(own()));
    fs::remove(installed());
    EXPECT_FALSE(actions().update({"default", "work"}));
    EXPECT_FALSE(fs::exists(own()));
}

}  // namespace
}  // namespace qv::test
