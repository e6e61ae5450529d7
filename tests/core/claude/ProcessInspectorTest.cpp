#include "core/claude/ProcessInspector.h"

#include <gtest/gtest.h>

#include "tests/support/FakeProcessTable.h"

namespace qv::test {
namespace {

const std::string binary = "/Applications/Claude.app/Contents/MacOS/Claude";

class ProcessInspectorTest : public ::testing::Test {
protected:
    FakeProcessTable table;
    ProcessInspector inspector{table};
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

TEST_F(ProcessInspectorTest, EmptyTableYieldsNothing) {
    EXPECT_TRUE(inspector.listRunningClaude(binary).empty());
    EXPECT_EQ(inspector.pidForUserDataDir(std::nullopt, binary), std::nullopt);
}

}  // namespace
}  // namespace qv::test
