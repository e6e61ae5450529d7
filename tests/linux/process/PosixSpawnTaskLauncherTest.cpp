/*
 * Starts real processes through the launcher and checks what each child received, how its end is
 * told and that it is reaped. The fixture's tests run a probe that reports its arguments,
 * environment, descriptors and signal state, or a shell script that writes to standard error. They
 * have no event loop: children are reaped by reapExited() or by the next launch, and the tests
 * wait for state 'Z' first so that the result does not hang on timing. The later tests make a
 * QCoreApplication and leave the reaping to its event loop. Signal settings and environ belong to
 * the whole process, so they are put back before the results are checked.
 */
#include "linux/process/PosixSpawnTaskLauncher.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "linux/process/ProcessLog.h"
#include "tests/linux/process/ProbeFixture.h"
#include "tests/support/CapturedLog.h"

namespace qv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Gives the "NAME=value" form of the child's report and keeps the order, so comparing the two also
// compares the order.
std::vector<std::string> joined(const Environment& environment) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : environment) lines.push_back(name + "=" + value);
    return lines;
}

// Sets a variable of this process for one test.
class ScopedVariable {
public:
    // The old value is copied, because the pointer from getenv() may not outlive the setenv() that
    // follows. A variable that was not set leaves `old_` empty and is removed again at the end,
    // which is not the same as setting it to "".
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

class PosixSpawnTaskLauncherTest : public ProbeFixture {};

TEST_F(PosixSpawnTaskLauncherTest, PassesTheExactArgumentVector) {
    const auto report = startReporting({"--user-data-dir=/a b/c  d", "", "'quoted' $HOME *"});
    ASSERT_TRUE(report);
    // The program's own path, the three arguments given here and one more behind them that is not
    // looked at.
    ASSERT_EQ(report->arguments.size(), 5U);
    EXPECT_EQ(report->arguments[0], claude);
    // Double spaces, an empty argument, quotes and a dollar sign all arrive as written, which they
    // would not if a shell or a joined command line stood in between.
    EXPECT_EQ(report->arguments[1], "--user-data-dir=/a b/c  d");
    EXPECT_EQ(report->arguments[2], "");
    EXPECT_EQ(report->arguments[3], "'quoted' $HOME *");
}

TEST_F(PosixSpawnTaskLauncherTest, EnvironmentIsExactlyTheOneGiven) {
    // Gives the variable a known value in this process, so the cases below can tell an inherited
    // value from a replaced one.
    const ScopedVariable agents("CLAUDE_CONFIG_DIR", "/agent/own");
    struct Case {
        std::string name;
        std::optional<Environment> given;
        std::vector<std::string> expected;
    };
    // Changes the value in place and so keeps the position of the entry; the child's list is
    // compared in order.
    auto replaced = launcher.currentEnvironment();
    for (auto& [name, value] : replaced)
        if (name == "CLAUDE_CONFIG_DIR") value = "/profile/code dir";
    // No environment at all means that the child inherits this process's own, while an empty one
    // means that it gets no variables.
    const std::vector<Case> cases{
        {"set",
         Environment{{"CLAUDE_CONFIG_DIR", "/x/code"}, {"PATH", "/nowhere"}},
         {"CLAUDE_CONFIG_DIR=/x/code", "PATH=/nowhere"}},
        {"replaced", replaced, joined(replaced)},
        {"untouched", std::nullopt, joined(launcher.currentEnvironment())},
        {"empty", Environment{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = startReporting({}, c.given);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->environment, c.expected);
    }
    // Guards the cases above: had the variable been missing, the loop would have replaced nothing
    // and "replaced" would have tested the same as "untouched". It also shows that the launches
    // left this process's value alone.
    EXPECT_THAT(joined(launcher.currentEnvironment()), Contains("CLAUDE_CONFIG_DIR=/agent/own"));
    EXPECT_THAT(joined(replaced), Contains("CLAUDE_CONFIG_DIR=/profile/code dir"));
}

TEST_F(PosixSpawnTaskLauncherTest, CurrentEnvironmentReadsEnvironInOrderFirstNameWins) {
    // Traced through: B=2 is kept and B=3 dropped as a repeated name; A=x=y splits at the first
    // equals sign into A and "x=y"; the entry without an equals sign and the one without a name
    // are skipped; E= stays with an empty value.
    std::string entries[] = {"B=2", "A=x=y", "B=3", "NOEQUALS", "=nameless", "E="};
    std::vector<char*> fake;
    for (auto& entry : entries) fake.push_back(entry.data());
    fake.push_back(nullptr);
    char** real = environ;
    // environ is read by the whole process, so the list stands in for it during this one call
    // only. The list holds pointers into `entries`, which has to live as long.
    environ = fake.data();
    const auto environment = launcher.currentEnvironment();
    environ = real;
    EXPECT_EQ(environment, (Environment{{"B", "2"}, {"A", "x=y"}, {"E", ""}}));
}

TEST_F(PosixSpawnTaskLauncherTest, OutputGoesToTheNullDeviceErrorsToAPipeAndNothingElseIsInherited) {
    // A descriptor the agent opened without close-on-exec must not reach the child.
    const int leaked = ::open("/dev/zero", O_RDONLY);
    // A number below 3 would be one of the standard streams, which the child has anyway, and the
    // test would prove nothing.
    ASSERT_GE(leaked, 3);
    const auto report = startReporting();
    ::close(leaked);
    ASSERT_TRUE(report);

    char ownInput[4096];
    // readlink() does not null-terminate, so the string is built from the returned length. It
    // fails when this process has no standard input, and the child must then have none either.
    const ssize_t length = ::readlink("/proc/self/fd/0", ownInput, sizeof ownInput);
    const std::string input = length < 0 ? "(none)" : std::string(ownInput, static_cast<std::size_t>(length));
    EXPECT_EQ(report->standardStreams.at(0), input);
    EXPECT_EQ(report->standardStreams.at(1), "/dev/null");
    // Its standard error is a pipe the launcher reads, not the agent's own.
    char ownError[4096];
    const ssize_t errorLength = ::readlink("/proc/self/fd/2", ownError, sizeof ownError);
    EXPECT_TRUE(report->standardStreams.at(2).starts_with("pipe:")) << report->standardStreams.at(2);
    // This process's own standard error may be a pipe as well, so the prefix is not enough: the
    // link names identify each pipe, and the two must differ.
    if (errorLength > 0) {
        EXPECT_NE(report->standardStreams.at(2), std::string(ownError, static_cast<std::size_t>(errorLength)));
    }
    EXPECT_THAT(report->openDescriptors, Not(Contains(leaked)));
    // Wider than the check before it: no descriptor beyond the three standard ones may be open in
    // the child, wherever it came from.
    EXPECT_TRUE(std::all_of(report->openDescriptors.begin(), report->openDescriptors.end(),
                            [](int fd) { return fd <= 2; }));
}

TEST_F(PosixSpawnTaskLauncherTest, ChildStartsWithDefaultSignalsAndAnEmptyMask) {
    // Ignored dispositions and blocked signals survive exec unless the launcher resets them.
    struct sigaction ignore {};
    // SIGPIPE and SIGUSR2 are ignored, SIGUSR1 and SIGTERM blocked, so both kinds of inherited
    // state are covered while the child starts.
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldPipe {};
    struct sigaction oldUsr2 {};
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    ::sigaction(SIGUSR2, &ignore, &oldUsr2);
    sigset_t blocked;
    sigset_t oldMask;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR1);
    ::sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);

    const auto report = startReporting();

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGUSR2, &oldUsr2, nullptr);
    ASSERT_TRUE(report);
    // The report gives the mask in hexadecimal, with signal n at bit n - 1. SIGTERM, signal 15,
    // left blocked would show as 4000.
    EXPECT_EQ(std::stoull(report->sigBlk, nullptr, 16), 0U);
    // glibc's posix_spawn itself leaves its two internal signals (32 and 33) ignored in the
    // child; a program on glibc takes them over when it needs them. No other may be ignored.
    const unsigned long long glibcInternal = (1ULL << 31) | (1ULL << 32);
    // Signals 32 and 33 are bits 31 and 32 and are masked out. SIGPIPE, signal 13, left ignored
    // would remain as 1000.
    EXPECT_EQ(std::stoull(report->sigIgn, nullptr, 16) & ~glibcInternal, 0U) << report->sigIgn;
}

TEST_F(PosixSpawnTaskLauncherTest, ChildLeadsASessionOfItsOwn) {
    // Signals sent to the agent's terminal or process group must not end the copies it started.
    const auto report = startReporting();
    ASSERT_TRUE(report);
    EXPECT_NE(report->sessionId, static_cast<long>(::getsid(0)));
    // The leader of a session has its own pid as the session id; an inherited session would carry
    // that of another process.
    EXPECT_EQ(report->sessionId, report->pid);
}

TEST_F(PosixSpawnTaskLauncherTest, RefusesWhatCannotBeStarted) {
    // The file exists but has no execute bit, so it fails in another way than the missing path
    // does.
    const std::string notExecutable = temp.str() + "/plain";
    std::ofstream(notExecutable) << "data";
    EXPECT_FALSE(launcher.launch({temp.str() + "/Missing.app/Contents/MacOS/Claude"}));
    EXPECT_FALSE(launcher.launch({notExecutable}));
    EXPECT_FALSE(launcher.launch({""}));
    // A NUL would cut the value short: the child would get another directory than meant.
    EXPECT_FALSE(launcher.launch({claude, {std::string("--user-data-dir=/a\0/b", 20)}}));
    EXPECT_FALSE(launcher.launch({claude, {}, Environment{{"CLAUDE_CONFIG_DIR", std::string("/a\0b", 4)}}}));
    // Joined as "A=B=c", this would be read back as A with the value "B=c". An empty name is
    // refused likewise.
    EXPECT_FALSE(launcher.launch({claude, {}, Environment{{"A=B", "c"}}}));
    EXPECT_FALSE(launcher.launch({claude, {}, Environment{{"", "c"}}}));
    EXPECT_THAT(launcher.children(), IsEmpty());
    // A failed start leaves no zombie behind either.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means that this process has no children at all: a running one would have made
    // waitpid() return 0, and a zombie its pid.
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(PosixSpawnTaskLauncherTest, AFailedStartIsAWarningAndSaysWhy) {
    CapturedLog log;
    const std::string missing = temp.str() + "/Missing.app/Contents/MacOS/Claude";
    // The reason reaches the caller in the result and the log as a line of its own, and both carry
    // the system's text for the error.
    const LaunchResult result = launcher.launch({missing});
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, "No such file or directory");
    ASSERT_EQ(CapturedLog::lines().size(), 1) << "shown without any logging rule";
    EXPECT_EQ(CapturedLog::lines().front(),
              QStringLiteral("quillvesper.process: cannot start %1: No such file or directory")
                  .arg(QString::fromStdString(missing)));
}

// A real program through the shell's own hands: it writes to standard error and ends.
LaunchPlan shell(const std::string& script) { return {"/bin/sh", {"-c", script}}; }

TEST_F(PosixSpawnTaskLauncherTest, WithoutAnEventLoopAnEndIsToldWhenReapedWithWhatWasWritten) {
    std::optional<ProcessEnd> told;
    const LaunchResult result =
        launcher.launch(shell("echo 'cannot open display' >&2; exit 2"), [&](const ProcessEnd& end) { told = end; });
    ASSERT_TRUE(result);
    // 'Z' is a process that has ended but has not been reaped. Only from that point is
    // reapExited() sure to find it.
    ASSERT_TRUE(waitUntil([&] { return processState(*result.pid) == 'Z'; }));
    EXPECT_FALSE(told) << "told before it was reaped";

    EXPECT_EQ(launcher.reapExited(), 1);
    // Status 2, no signal and no signal name, then the written line without its newline. The
    // callback ran inside reapExited(), as no event loop exists to call it.
    EXPECT_EQ(told, (ProcessEnd{2, std::nullopt, "", {"cannot open display"}}));
}

TEST_F(PosixSpawnTaskLauncherTest, WhatARunningChildWroteSoFarCanBeRead) {
    // exec keeps sleep under the pid that was launched, so ending that pid ends everything the
    // script started.
    const LaunchResult result = launcher.launch(shell("echo 'waiting for nothing' >&2; exec sleep 60"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(waitUntil([&] { return !launcher.lastErrorLines(*result.pid).empty(); }));
    EXPECT_EQ(launcher.lastErrorLines(*result.pid), std::vector<std::string>{"waiting for nothing"});
    EXPECT_TRUE(launcher.lastErrorLines(12345678).empty()) << "a process it did not start";
}

std::filesystem::perms modeOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST_F(PosixSpawnTaskLauncherTest, MakesThePlansMissingFoldersOnlyTheUsersBeforeTheStart) {
    namespace fs = std::filesystem;
    using fs::perms;
    const fs::path existing = temp.path() / "shared";
    fs::create_directory(existing);
    // Sets the exact mode 0755 whatever the umask is, so that a change made by the launcher would
    // be seen.
    fs::permissions(existing, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                  perms::others_exec);
    const fs::path profile = existing / "data" / "work";
    const std::string code = (profile / "code").string();
    const std::string app = (profile / "App Data").string();
    // The child can only write its report where the folder was there when it started.
    const std::string report = app + "/report";

    // Only the two innermost folders are listed. Their missing parents, `data` and `work`, have to
    // be made on the way and get the same private mode, which the loop at the end checks.
    ASSERT_NE(start(LaunchPlan{claude, {"--probe-report=" + report}, std::nullopt, {code, app}}), 0);

    EXPECT_TRUE(readReport(report));
    EXPECT_EQ(modeOf(existing), perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                    perms::others_exec)
        << "an existing folder is left as it is";
    for (const fs::path& made : {existing / "data", profile, fs::path(code), fs::path(app)})
        EXPECT_EQ(modeOf(made), perms::owner_all) << made;
}

TEST_F(PosixSpawnTaskLauncherTest, AFolderThatCannotBeMadeIsSaidAndTheStartGoesOn) {
    CapturedLog log;
    std::ofstream(temp.path() / "plainfile") << "x";
    // A folder cannot be made below a regular file. The blocked one comes first in the list, so
    // finding the other one afterwards shows that the launcher went on past the failure.
    const std::string blocked = temp.str() + "/plainfile/code";
    const std::string app = temp.str() + "/a";

    ASSERT_NE(start(LaunchPlan{claude, {}, std::nullopt, {blocked, app}}), 0);

    EXPECT_TRUE(std::filesystem::is_directory(app));
    ASSERT_EQ(CapturedLog::lines().size(), 1) << CapturedLog::lines().join('\n').toStdString();
    EXPECT_EQ(CapturedLog::lines().front().toStdString(),
              "quillvesper.process: cannot create the folder " + blocked + ": Not a directory");
}

TEST_F(PosixSpawnTaskLauncherTest, ReapExitedReapsWithoutAnEventLoop) {
    const Pid running = start(claude);
    const Pid exiting = start(claude, {"--probe-exit=3"});
    ASSERT_NE(running, 0);
    ASSERT_NE(exiting, 0);
    ASSERT_TRUE(waitUntil([&] { return processState(exiting) == 'Z'; }));

    // The count covers only the child that ended, and the second call returns 0 at once: reaping
    // must not wait for the one still running.
    EXPECT_EQ(launcher.reapExited(), 1);
    EXPECT_EQ(processState(exiting), std::nullopt);
    EXPECT_THAT(launcher.children(), ElementsAre(running));
    EXPECT_EQ(launcher.reapExited(), 0);
    EXPECT_TRUE(isAlive(running));
}

TEST_F(PosixSpawnTaskLauncherTest, LaunchReapsFinishedChildrenFirst) {
    const Pid exiting = start(claude, {"--probe-exit=0"});
    ASSERT_TRUE(waitUntil([&] { return processState(exiting) == 'Z'; }));
    const Pid next = start(claude);
    // Nothing here has called reapExited(), so the second launch itself must have cleared the
    // zombie away.
    EXPECT_EQ(processState(exiting), std::nullopt);
    EXPECT_THAT(launcher.children(), ElementsAre(next));
}

TEST_F(PosixSpawnTaskLauncherTest, LeavesOtherChildrenAlone) {
    // A child of this process that the launcher did not start: only its owner may reap it.
    char* arguments[] = {const_cast<char*>(claude.c_str()), const_cast<char*>("--probe-exit=7"), nullptr};
    pid_t foreign = 0;
    ASSERT_EQ(::posix_spawn(&foreign, claude.c_str(), nullptr, nullptr, arguments, environ), 0);
    const Pid own = start(claude, {"--probe-exit=0"});
    ASSERT_TRUE(waitUntil([&] { return processState(foreign) == 'Z' && processState(own) == 'Z'; }));

    // Two zombies are waiting and only one may be counted. A wait for any child would take the
    // foreign one too, and its exit status would be lost to the waitpid() below.
    EXPECT_EQ(launcher.reapExited(), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(foreign, &status, WNOHANG), foreign);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(PosixSpawnTaskLauncherEventLoop, ReapsChildrenAsTheyExit) {
    // QCoreApplication keeps a reference to argc and the argv pointer, so these locals are
    // declared before it and outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    TempDir temp;
    const std::string probe = temp.str() + "/probe";
    std::filesystem::copy_file(QV_PROCESS_PROBE, probe);
    PosixSpawnTaskLauncher launcher;

    ASSERT_TRUE(launcher.launch({probe}));
    ASSERT_TRUE(launcher.launch({probe}));
    // A list of its own, since the launcher's shrinks as the children are reaped and the pids are
    // needed again at the end.
    const auto pids = launcher.children();
    for (const Pid pid : pids) ::kill(pid, SIGTERM);

    // No call to reapExited(): the event loop alone must do it.
    const bool reaped = waitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return launcher.children().empty();
    });
    // Whatever the loop failed to reap is killed and reaped here, before the result is checked, so
    // a failure leaves no processes behind.
    for (const Pid pid : launcher.children()) ::kill(pid, SIGKILL);
    while (!launcher.children().empty()) launcher.reapExited();
    EXPECT_TRUE(reaped);
    EXPECT_EQ(pids.size(), 2U);
    for (const Pid pid : pids) EXPECT_EQ(processState(pid), std::nullopt) << pid;
    // No event loop runs after this, so objects handed to deleteLater() would otherwise not be
    // deleted at this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// How children that end are told, as the agent runs them: with an event loop, and nothing
// asked of the launcher meanwhile.
struct EndCase {
    const char* name;
    // "{temp}" in the script stands for the test's temporary directory, which is not known until
    // the test runs.
    std::string script;
    ProcessEnd expected;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// Both ends are included: 2990 to 2999 gives ten lines.
std::vector<std::string> numberedLines(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

class ChildEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ChildEnds, AreToldAsTheyHappenWithTheLastLinesWritten) {
    const EndCase& c = GetParam();
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    TempDir temp;
    std::string script = c.script;
    // 6 is the length of "{temp}". Only the first occurrence is replaced, and a script without it
    // is run as it is.
    if (const auto at = script.find("{temp}"); at != std::string::npos) script.replace(at, 6, temp.str());
    PosixSpawnTaskLauncher launcher;
    QEventLoop loop;
    std::optional<ProcessEnd> told;
    // Only a test that hangs is stopped by this.
    QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);

    ASSERT_TRUE(launcher.launch(shell(script), [&](const ProcessEnd& end) {
        told = end;
        loop.quit();
    }));
    // Returns when the callback quits the loop or when the 30 seconds are up; in the second case
    // `told` is still empty.
    loop.exec();

    // A process the child left running is ended here.
    if (std::ifstream pidFile(temp.str() + "/left"); pidFile)
        if (pid_t left = 0; pidFile >> left) ::kill(left, SIGKILL);
    ASSERT_TRUE(told) << "never told";
    EXPECT_EQ(*told, c.expected);
    EXPECT_TRUE(launcher.children().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ChildEnds,
    ::testing::Values(
        EndCase{"exitStatus", "echo one >&2; echo two >&2; exit 3", {3, std::nullopt, "", {"one", "two"}}},
        EndCase{"signal", "echo 'No usable sandbox!' >&2; kill -TRAP $$",
                {std::nullopt, SIGTRAP, "SIGTRAP", {"No usable sandbox!"}}},
        EndCase{"boundedTail", "i=0; while [ $i -lt 3000 ]; do echo \"line $i\" >&2; i=$((i+1)); done; exit 1",
                {1, std::nullopt, "", numberedLines(2990, 2999)}},
        // What it started keeps the pipe open: the end is told all the same.
        EndCase{"pipeKeptOpenByAChild", "echo parent >&2; sleep 60 & echo $! > {temp}/left; exit 4",
                {4, std::nullopt, "", {"parent"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
