#include "core/claude/ProcessInspector.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/FakeProcessTable.h"
#include "tests/support/SystemFiles.h"
#include "tests/support/TempDir.h"

namespace qv::test {
namespace {

const std::string binary = "/Applications/Claude.app/Contents/MacOS/Claude";

class ProcessInspectorTest : public ::testing::Test {
protected:
    FakeProcessTable table;
    ProcessInspector inspector{table, systemFiles()};
};

TEST_F(ProcessInspectorTest, ListsMainProcessesOfTheExecutableInKernelOrder) {
    table.add(40, binary, {"--user-data-dir=/p/work"});
    table.add(11, "/usr/bin/bash");
    table.add(12, binary, {"--type=renderer", "--user-data-dir=/p/work"});  // a secondary process
    table.add(10, binary);  // started from the Finder
    table.add(14, "/Users/me/Desktop/Claude.app/Contents/MacOS/Claude");  // another copy of the app
    table.add(15, binary, {"--user-data-dir="});
    table.add(16, binary, {"--user-data-dir=/first", "--user-data-dir=/second"});
    table.add(17, binary);
    table.processes.back().argumentsReadable = false;  // another user's process

    EXPECT_EQ(inspector.listRunningClaude(binary),
              (std::vector<RunningClaude>{{40, "/p/work"}, {10, std::nullopt}, {15, ""}, {16, "/first"}}));
    // Arguments are read only for the processes of the executable.
    EXPECT_EQ(table.argumentReads, 6);
}

TEST_F(ProcessInspectorTest, MatchesTheFormInWhichTheTableReportsTheExecutable) {
    // The kernel reports the executable with links resolved.
    table.reportedForms[binary] = "/opt/claude-1.2/Contents/MacOS/Claude";
    table.add(20, "/opt/claude-1.2/Contents/MacOS/Claude", {"--user-data-dir=/d"});
    table.add(21, "/opt/other/Contents/MacOS/Claude");

    EXPECT_EQ(inspector.listRunningClaude(binary), (std::vector<RunningClaude>{{20, "/d"}}));
}

TEST_F(ProcessInspectorTest, PidForUserDataDirTakesTheFirstExactMatch) {
    table.add(30, binary, {"--user-data-dir="});
    table.add(31, binary, {"--user-data-dir=/p/work"});
    table.add(32, binary, {"--user-data-dir=/p/work"});
    table.add(33, binary, {"--user-data-dir=/p/work/"});

    EXPECT_EQ(inspector.pidForUserDataDir("/p/work", binary), 31);
    EXPECT_EQ(inspector.pidForUserDataDir("/p/work/", binary), 33);
    EXPECT_EQ(inspector.pidForUserDataDir("", binary), 30);
    // An empty value is present: it is not the default copy.
    EXPECT_EQ(inspector.pidForUserDataDir(std::nullopt, binary), std::nullopt);
    EXPECT_EQ(inspector.pidForUserDataDir("/p/other", binary), std::nullopt);

    table.add(34, binary);
    EXPECT_EQ(inspector.pidForUserDataDir(std::nullopt, binary), 34);
}

// The real process model: a main process and helpers of one program, argument areas
// rewritten into one joined string, a SingletonLock per data directory.
TEST_F(ProcessInspectorTest, ChromiumStyleCopiesYieldTheirMainProcessesOnly) {
    TempDir temp;
    const std::string program = "/usr/lib/claude-desktop/claude-desktop";
    const ClaudeInstallation installation{InstallationKind::executable, "/usr/bin/claude-desktop",
                                          "/usr/bin/claude-desktop", program};
    const std::string work = temp.str() + "/work --x/app";  // " --" inside the value
    std::filesystem::create_directories(work);
    std::filesystem::create_symlink("host-name-51", work + "/SingletonLock");
    auto joined = [&](Pid pid, const std::string& text) {
        table.processes.push_back({pid, program, {program + text, "", ""}, true, {}});
    };

    table.add(50, program);  // the untouched install, not yet rewritten
    joined(51, " --user-data-dir=" + work + " --no-first-run");
    joined(52, " --type=zygote --user-data-dir=" + work);
    joined(53, " --type=renderer --user-data-dir=" + work + " --lang=en-US");
    joined(54, " --type=gpu-process");
    // A second start on work's directory, about to hand over to 51 and leave.
    table.add(55, program, {"--user-data-dir=" + work});
    table.add(56, "/usr/bin/bash", {"--user-data-dir=" + work});  // a launcher shell
    // Forked by 51 and 50 and not yet running the helper's own arguments: their parents'.
    joined(57, " --user-data-dir=" + work + " --no-first-run");
    table.processes.back().parent = 51;
    table.add(58, program);
    table.processes.back().parent = 50;
    // Started by the launcher shell: a main process.
    table.add(59, program, {"--user-data-dir=" + temp.str() + "/other"});
    table.processes.back().parent = 56;

    EXPECT_EQ(inspector.listRunningClaude(installation),
              (std::vector<RunningClaude>{{50, std::nullopt}, {51, work}, {59, temp.str() + "/other"}}));
    EXPECT_EQ(inspector.pidForUserDataDir(work, installation), 51);
    EXPECT_EQ(table.environmentReads, 0);
}

TEST_F(ProcessInspectorTest, AnAppImagesMainProcessIsKnownByItsImage) {
    const std::string image = "/home/u/Applications/Claude-1.0.AppImage";
    const ClaudeInstallation installation{InstallationKind::appImage, image, image, ""};
    const std::string inMount = "/tmp/.mount_ClaudeAb12Cd/usr/lib/claude-desktop/claude-desktop";
    const std::string inOtherMount = "/tmp/.mount_ClaudeXy98Zw/usr/lib/claude-desktop/claude-desktop";
    table.add(60, inMount, {"--no-sandbox"});
    table.processes.back().environment = {{"APPIMAGE", image}, {"APPDIR", "/tmp/.mount_ClaudeAb12Cd"}};
    table.add(61, inMount, {"--type=renderer"});
    table.processes.back().environment = {{"APPIMAGE", image}};
    table.add(62, inOtherMount, {"--user-data-dir=/d"});
    table.processes.back().environment = {{"APPIMAGE", "/home/u/Other.AppImage"}};
    table.add(63, "/usr/bin/bash", {"AppRun"});  // AppRun itself
    table.processes.back().environment = {{"APPIMAGE", image}};
    // APPIMAGE unreadable (the environment's strings overwritten): the mount's name decides.
    table.add(64, inOtherMount, {"--user-data-dir=/e"});
    table.add(65, "/tmp/.mount_NotesAb12Cd/usr/bin/notes", {"--user-data-dir=/f"});
    table.add(66, "/tmp/.mount_ClaudeAb12Cd3/usr/lib/claude-desktop/claude-desktop");

    EXPECT_EQ(inspector.listRunningClaude(installation),
              (std::vector<RunningClaude>{{60, std::nullopt}, {64, "/e"}}));
    // Environments are read only for main processes inside a mount.
    EXPECT_EQ(table.environmentReads, 5);
}

TEST_F(ProcessInspectorTest, EmptyTableYieldsNothing) {
    EXPECT_TRUE(inspector.listRunningClaude(binary).empty());
    EXPECT_EQ(inspector.pidForUserDataDir(std::nullopt, binary), std::nullopt);
}

}  // namespace
}  // namespace qv::test
