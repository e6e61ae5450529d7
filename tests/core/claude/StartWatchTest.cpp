// Whether a copy that was started came up, and what is told when it did not, on virtual time.
#include <gtest/gtest.h>

#include "core/claude/FailedStartReport.h"
#include "tests/support/ClaudeControlHarness.h"

namespace qv {
// As a failed comparison shows it.
void PrintTo(const FailedStart& failed, std::ostream* os) { *os << FailedStartReport::explanation(failed); }
}  // namespace qv

namespace qv::test {
namespace {

using namespace std::chrono_literals;

class StartWatchTest : public ::testing::Test, protected ClaudeControlHarness {
protected:
    StartWatchTest() : binary(installClaude()) {}

    // Starts work, keeping what is told.
    bool startWork() {
        return claude.launch(work, {}, [this](const FailedStart& failed) { told.push_back(failed); });
    }
    // A main process for work appears, as the started program (or its child) becomes one.
    void workCopyComes(Pid pid) { runOutsideCopy(pid, work.appDir); }

    std::string binary;
    const ResolvedProfile work = store.create("work", std::nullopt, std::nullopt);
    std::vector<FailedStart> told;
};

// How the started process goes, and what is told of it.
struct Course {
    const char* name;
    // When it ends (from its start), and how; absent: it keeps running.
    std::optional<Delay> endsAfter;
    ProcessEnd end;
    // When a copy for the profile shows (the started process, a child of a launcher, or the
    // running copy a second start hands over to), and when it goes again; absent: never.
    std::optional<Delay> copyAfter;
    std::optional<Delay> copyGoneAfter;
    // What is told, and when: absent, nothing ever.
    std::optional<FailedStart::Kind> toldKind;
    Delay toldAfter;
};

void PrintTo(const Course& c, std::ostream* os) { *os << c.name; }

const ProcessEnd trapped{std::nullopt, 5, "SIGTRAP", {"[0104/013301:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox!"}};
const ProcessEnd failedWithOne{1, std::nullopt, "", {"claude-desktop: cannot open display"}};
const ProcessEnd exitedWell{0, std::nullopt, "", {}};
const ProcessEnd terminated{std::nullopt, 15, "SIGTERM", {}};
const ProcessEnd crashed{std::nullopt, 11, "SIGSEGV", {"Segmentation fault"}};

class StartCourses : public StartWatchTest, public ::testing::WithParamInterface<Course> {};

TEST_P(StartCourses, AFailedStartIsToldOnceAndAStartThatCameUpNever) {
    const Course& c = GetParam();
    ASSERT_TRUE(startWork());
    const Pid started = launcher.lastStarted;
    constexpr Pid copy = 500;

    // Every 100 ms of the first 15 seconds, whatever is due then.
    for (Delay at = 0ms; at <= 15s; at += 100ms) {
        if (c.copyAfter == at) workCopyComes(copy);
        if (c.copyGoneAfter == at) processes.remove(copy);
        if (c.endsAfter == at) launcher.end(started, c.end);
        if (c.toldKind && at < c.toldAfter) {
            EXPECT_TRUE(told.empty()) << "told early, at " << at.count() << " ms";
        }
        mainQueue.advance(100ms);
    }
    mainQueue.runUntilIdle();

    if (!c.toldKind) {
        EXPECT_TRUE(told.empty()) << told.size() << " told; first: " << ::testing::PrintToString(told.front());
        return;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, *c.toldKind);
    EXPECT_EQ(told[0].profile, "work");
    EXPECT_EQ(told[0].program, binary);
    if (c.endsAfter && *c.endsAfter < 10s) {
        EXPECT_EQ(told[0].end, c.end);
        EXPECT_EQ(told[0].lastErrorLines, c.end.lastErrorLines);
    } else {
        EXPECT_EQ(told[0].end, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Courses, StartCourses,
    ::testing::Values(
        Course{"endedBySignalAtOnce", 200ms, trapped, {}, {}, FailedStart::Kind::endedAtOnce, 200ms},
        Course{"exitedWithAStatusAfterAWhile", 3s, failedWithOne, {}, {}, FailedStart::Kind::endedAtOnce, 3s},
        Course{"becameTheCopy", {}, {}, 0ms, {}, {}, 0ms},
        Course{"handedOverToTheRunningCopy", 100ms, exitedWell, 0ms, {}, {}, 0ms},
        Course{"launcherWhoseChildCameLater", 100ms, exitedWell, 2s, {}, {}, 0ms},
        Course{"cameUpAndEndedWellSoonAfter", 2s, exitedWell, 500ms, 1500ms, {}, 0ms},
        Course{"cameUpAndCrashedSoonAfter", 2s, crashed, 500ms, 1500ms, FailedStart::Kind::endedAtOnce, 2s},
        // The started process is the copy for a moment, and dies.
        Course{"wasTheCopyForAMoment", 100ms, failedWithOne, 0ms, 100ms, FailedStart::Kind::endedAtOnce, 100ms},
        Course{"endedWellWithoutAnyCopy", 100ms, exitedWell, {}, {}, FailedStart::Kind::neverClaude, 10s},
        Course{"keepsRunningAsSomethingElse", {}, {}, {}, {}, FailedStart::Kind::neverClaude, 10s},
        Course{"endedAfterTheWatch", 12s, failedWithOne, {}, {}, FailedStart::Kind::neverClaude, 10s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartWatchTest, AProgramThatCannotRunIsToldAtOnceWithTheSystemsReason) {
    launcher.succeeds = false;
    launcher.failure = "Permission denied";

    EXPECT_FALSE(startWork());

    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (FailedStart{FailedStart::Kind::notStarted, "work", binary, "Permission denied", {}, {}}));
    mainQueue.runUntilIdle();
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(StartWatchTest, WhatAProgramStillRunningWroteIsToldWhenTheWatchPasses) {
    ASSERT_TRUE(startWork());
    launcher.errorLines[launcher.lastStarted] = {"waiting for nothing"};

    mainQueue.advance(StartWatch::checkInterval * StartWatch::checks);

    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].lastErrorLines, std::vector<std::string>{"waiting for nothing"});
}

TEST_F(StartWatchTest, ACopyAskedToQuitEndsAsItWillWithoutATale) {
    ASSERT_TRUE(startWork());
    const Pid started = launcher.lastStarted;
    mainQueue.advance(500ms);
    const auto copy = runCopy(started, work.appDir);
    mainQueue.advance(500ms);

    std::optional<QuitResult> quit;
    claude.quit(work, [&](QuitResult result) { quit = result; });
    copy->terminated = true;
    processes.remove(started);
    launcher.end(started, terminated);
    mainQueue.runUntilIdle();

    EXPECT_EQ(quit, QuitResult::exited);
    EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told.front());
}

// When a command that started a copy may end: once the copy is up, or its failure told.
TEST_F(StartWatchTest, StartsSettleWhenTheirCopyComesOrTheirFailureIsTold) {
    int settled = 0;
    claude.whenStartsSettled([&] { ++settled; });
    EXPECT_EQ(settled, 1) << "nothing watched: at once";

    ASSERT_TRUE(startWork());
    const Pid first = launcher.lastStarted;
    ASSERT_TRUE(startWork());
    const Pid second = launcher.lastStarted;
    claude.whenStartsSettled([&] { ++settled; });
    mainQueue.advance(1s);
    EXPECT_EQ(settled, 1);

    // The first dies; the second becomes the copy and is up once it is seen at two looks in a
    // row, and the watch goes on without holding anyone.
    launcher.end(first, failedWithOne);
    EXPECT_EQ(settled, 1);
    workCopyComes(second);
    mainQueue.advance(StartWatch::checkInterval);
    EXPECT_EQ(settled, 1) << "up at one look";
    mainQueue.advance(StartWatch::checkInterval);
    EXPECT_EQ(settled, 2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, FailedStart::Kind::endedAtOnce);

    mainQueue.runUntilIdle();
    EXPECT_EQ(settled, 2);
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(StartWatchTest, NothingIsToldOnceTheControlIsGone) {
    std::optional<ClaudeControl> shortLived;
    shortLived.emplace(ports(), ClaudeControlCollaborators{}, systemRoot);
    ASSERT_TRUE(shortLived->launch(work, {}, [this](const FailedStart& failed) { told.push_back(failed); }));
    const Pid started = launcher.lastStarted;
    shortLived.reset();

    launcher.end(started, trapped);
    mainQueue.runUntilIdle();

    EXPECT_TRUE(told.empty());
}

TEST(FailedStartReport, SaysWhoHowAndTheLastLinesWritten) {
    const FailedStart failed{FailedStart::Kind::endedAtOnce, "work", "/usr/bin/chromium", {}, trapped,
                             {"first line", "Running as root without --no-sandbox is not supported."}};
    const AlertDescription alert = FailedStartReport::alert(failed);
    EXPECT_EQ(alert.messageText, "Claude Desktop didn't start for work");
    EXPECT_EQ(alert.informativeText,
              "/usr/bin/chromium ended right after it started: it was ended by signal 5 (SIGTRAP).\n\n"
              "The last it wrote:\nfirst line\nRunning as root without --no-sandbox is not supported.");

    const NotificationRequest notice = FailedStartReport::notification(failed);
    EXPECT_EQ(notice.title, alert.messageText);
    EXPECT_EQ(notice.body, alert.informativeText);

    FailedStart exited = failed;
    exited.end = failedWithOne;
    exited.lastErrorLines.clear();
    EXPECT_EQ(FailedStartReport::explanation(exited),
              "/usr/bin/chromium ended right after it started: it exited with status 1.");
    FailedStart stray{FailedStart::Kind::neverClaude, "default", "/usr/bin/claude-desktop", {}, {}, {}};
    EXPECT_EQ(FailedStartReport::explanation(stray),
              "/usr/bin/claude-desktop is running but started no Claude Desktop window process. Is it Claude "
              "Desktop?");
    FailedStart cannot{FailedStart::Kind::notStarted, "default", "/usr/bin/claude-desktop", "Permission denied", {}, {}};
    EXPECT_EQ(FailedStartReport::explanation(cannot), "/usr/bin/claude-desktop could not be run: Permission denied.");
}

}  // namespace
}  // namespace qv::test
