// Scans over a table that tells which ids it handed out: only processes started since the last
// scan are read anew, and the answers stay those of a full scan.
#include <gtest/gtest.h>

#include <ostream>

#include "core/claude/ProcessInspector.h"
#include "tests/support/FakeProcessTable.h"
#include "tests/support/SystemFiles.h"

namespace qv::test {
namespace {

const std::string binary = "/usr/lib/claude-desktop/claude-desktop";

class ProcessInspectorSnapshotTest : public ::testing::Test {
protected:
    ProcessInspectorSnapshotTest() {
        for (Pid pid = 10; pid < 20; ++pid) table.add(pid, "/usr/bin/sleep");
        table.add(20, binary, {"--user-data-dir=/d/work"});
        table.add(21, binary, {"--type=renderer", "--user-data-dir=/d/work"});
        table.processes.back().parent = 20;
        table.lastCreated = 21;
    }

    std::vector<RunningClaude> scan() { return inspector.listRunningClaude(binary); }
    // What a scan that keeps nothing answers for the same table.
    std::vector<RunningClaude> freshScan() const {
        FakeProcessTable copy = table;
        copy.lastCreated.reset();
        return ProcessInspector(copy, systemFiles()).listRunningClaude(binary);
    }

    FakeProcessTable table;
    ProcessInspector inspector{table, systemFiles()};
};

TEST_F(ProcessInspectorSnapshotTest, NothingStartedSinceListsNothingAndReadsOnlyTheProgramsProcesses) {
    ASSERT_EQ(scan(), (std::vector<RunningClaude>{{20, "/d/work"}}));
    const int listings = table.listings, programs = table.executableReads, areas = table.argumentReads;

    EXPECT_EQ(scan(), (std::vector<RunningClaude>{{20, "/d/work"}}));
    EXPECT_EQ(table.listings, listings);
    // The main process alone is read again; its helper stays one.
    EXPECT_EQ(table.executableReads - programs, 1);
    EXPECT_EQ(table.argumentReads - areas, 1);

    // A copy that ended is gone at once, though nothing was started.
    table.remove(20);
    table.remove(21);
    EXPECT_EQ(scan(), std::vector<RunningClaude>{});
}

// Each row: copies started after the first scan and the new mark; the answer must be a full
// scan's, and only the started ones and the known copy have their program read.
struct Started {
    const char* name;
    std::vector<Pid> pids;
    Pid mark;
    int programReads;
    friend void PrintTo(const Started& row, std::ostream* out) { *out << row.name; }
};

class StartedSince : public ProcessInspectorSnapshotTest, public ::testing::WithParamInterface<Started> {};

TEST_P(StartedSince, AreReadAnewAndAnswerAsAFullScan) {
    ASSERT_EQ(scan().size(), 1u);
    const int programs = table.executableReads;
    for (const Pid pid : GetParam().pids) table.add(pid, binary, {"--user-data-dir=/d/p" + std::to_string(pid)});
    table.lastCreated = GetParam().mark;

    EXPECT_EQ(scan(), freshScan());
    EXPECT_EQ(table.executableReads - programs, GetParam().programReads);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartedSince,
                         ::testing::Values(Started{"OneAfterTheMark", {30}, 30, 2},
                                           Started{"SeveralAndThreadsBetween", {25, 40}, 45, 3},
                                           // Ids wrapped at the largest: 3 lies after the mark 21.
                                           Started{"AfterAWrap", {3, 50}, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessInspectorSnapshotTest, AReusedIdHandedOutSinceIsReadAnew) {
    ASSERT_EQ(scan().size(), 1u);
    // Process 12 ended and its id came round again, to a copy of Claude.
    table.remove(12);
    table.add(12, binary, {"--user-data-dir=/d/home"});
    table.lastCreated = 12;

    EXPECT_EQ(scan(), (std::vector<RunningClaude>{{20, "/d/work"}, {12, "/d/home"}}));
    EXPECT_EQ(scan(), freshScan());
}

TEST_F(ProcessInspectorSnapshotTest, AKnownProcessThatBecameClaudeIsFoundByItsFirstHelper) {
    ASSERT_EQ(scan().size(), 1u);
    // Process 15 was a launcher that replaced itself with Claude; its zygote is new.
    table.processes[5] = {15, binary, {binary, "--user-data-dir=/d/term"}, true, {}, 1};
    table.add(30, binary, {"--type=zygote"});
    table.processes.back().parent = 15;
    table.lastCreated = 30;

    EXPECT_EQ(scan(), (std::vector<RunningClaude>{{15, "/d/term"}, {20, "/d/work"}}));
}

TEST_F(ProcessInspectorSnapshotTest, AKnownCopyThatReplacedItsProgramIsNoLongerListed) {
    ASSERT_EQ(scan().size(), 1u);
    // The copy ran another program in its place (exec), which starts no new process.
    table.processes[10] = {20, "/usr/bin/xdg-open", {"xdg-open", "--user-data-dir=/d/work"}, true, {}, 1};
    EXPECT_EQ(scan(), std::vector<RunningClaude>{});
}

TEST_F(ProcessInspectorSnapshotTest, IdsThatWrapAtTheLargestAreLookedAtOneByOne) {
    table.largest = 99;
    table.lastCreated = 95;
    ASSERT_EQ(scan().size(), 1u);
    const int listings = table.listings;
    table.add(98, binary, {"--user-data-dir=/d/high"});
    table.add(4, binary, {"--user-data-dir=/d/low"});
    table.lastCreated = 5;

    EXPECT_EQ(scan(), (std::vector<RunningClaude>{{20, "/d/work"}, {98, "/d/high"}, {4, "/d/low"}}));
    EXPECT_EQ(scan(), freshScan());
    EXPECT_EQ(table.listings, listings);
}

TEST_F(ProcessInspectorSnapshotTest, MostIdsHandedOutListTheTableAndReadOnlyTheStarted) {
    ASSERT_EQ(scan().size(), 1u);
    const int listings = table.listings, programs = table.executableReads;
    table.add(300, binary, {"--user-data-dir=/d/late"});
    table.lastCreated = 20000;  // most of the ids went out: a listing costs no more

    EXPECT_EQ(scan(), freshScan());
    EXPECT_EQ(table.listings, listings + 1);
    // The started one, and the known copy checked again.
    EXPECT_EQ(table.executableReads - programs, 2);
}

TEST_F(ProcessInspectorSnapshotTest, IdsThatWentAllTheWayRoundHaveEveryProcessReadAnew) {
    table.handedOut = 1000;
    ASSERT_EQ(scan().size(), 1u);
    // A whole round of ids went out, though the mark moved by a few: process 12 ended and its
    // id went to a copy of Claude.
    table.processes[2] = {12, binary, {binary, "--user-data-dir=/d/round"}, true, {}, 1};
    table.lastCreated = 25;
    table.handedOut = 1000 + 40000;

    EXPECT_EQ(scan(), (std::vector<RunningClaude>{{12, "/d/round"}, {20, "/d/work"}}));
}

TEST_F(ProcessInspectorSnapshotTest, AFullScanListsAndReadsEveryProcessAnew) {
    const ClaudeInstallation installation{InstallationKind::executable, binary, binary, binary};
    inspector.listRunningClaude(installation);
    const int listings = table.listings, programs = table.executableReads;

    EXPECT_EQ(inspector.listRunningClaude(installation, ProcessInspector::Scan::full),
              (std::vector<RunningClaude>{{20, "/d/work"}}));
    EXPECT_EQ(table.listings, listings + 1);
    EXPECT_EQ(table.executableReads - programs, 12);
}

TEST_F(ProcessInspectorSnapshotTest, ATableThatCannotTellIsReadInFullEveryTime) {
    table.lastCreated.reset();
    scan();
    const int programs = table.executableReads;
    scan();
    EXPECT_EQ(table.executableReads - programs, 12);
    EXPECT_EQ(table.listings, 2);
}

}  // namespace
}  // namespace qv::test
