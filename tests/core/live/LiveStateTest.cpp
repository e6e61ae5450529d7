#include "core/live/LiveState.h"

#include <gtest/gtest.h>

#include <ostream>
#include <variant>

#include "core/profiles/ProfileStore.h"
#include "tests/support/ClaudeControlHarness.h"
#include "tests/support/SystemFiles.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Every delegate call, in order.
class RecordingDelegate : public LiveStateDelegate {
public:
    void liveStateDidChange(const std::vector<ProfileInfo>& infos) override { calls.emplace_back(infos); }
    void liveStateFoundCollisions(const std::vector<DirCollision>& collisions) override {
        calls.emplace_back(collisions);
    }
    // One sequence for both kinds of call, so that a test sees their order as well as their
    // number.
    std::vector<std::variant<std::vector<ProfileInfo>, std::vector<DirCollision>>> calls;

    // Needs at least one call. If the last one reported collisions, std::get throws
    // std::bad_variant_access and the test fails.
    const std::vector<ProfileInfo>& lastList() const { return std::get<0>(calls.back()); }
};

class LiveStateTest : public ::testing::Test, protected ClaudeControlHarness {
protected:
    LiveStateTest() {
        binary = installClaude();
        live.setDelegate(delegate);
    }

    // A profile file with absolute directories, as the user could have written it.
    ResolvedProfile writeProfile(const std::string& name, const std::string& codeDir,
                                 const std::string& appDir) {
        fs::create_directories(store.root());
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // complete before a reconcile reads it. The directories go into the JSON unescaped and
        // must hold no quotes or backslashes.
        std::ofstream(store.root() + "/" + name + ".json")
            << R"({"paths":{"code":")" << codeDir << R"(","desktop":")" << appDir << R"("}})";
        return {name, codeDir, appDir};
    }

    ProfileInfo stopped(const ResolvedProfile& profile) const { return {profile, false, std::nullopt}; }
    ProfileInfo runningAs(const ResolvedProfile& profile, Pid pid) const { return {profile, true, pid}; }

    std::string binary;
    LiveState live{workspace, store, claude};
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(LiveStateTest, NothingRunningReportsEveryProfileStopped) {
    const auto work = writeProfile("work", "/p/work/code", "/p/work/app");
    // A process that is not Claude must not make any profile count as running.
    processes.add(1, "/usr/bin/bash");

    live.reconcile();

    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->lastList(),
              (std::vector<ProfileInfo>{stopped(store.defaultProfile()), stopped(work)}));
}

TEST_F(LiveStateTest, ProcessesAreMatchedToProfilesFirstInKernelOrder) {
    const auto work = writeProfile("work", "/p/work/code", "/p/work/app");
    runCopy(100, "/p/unknown/app");  // belongs to no profile
    runCopy(101, work.appDir);
    runCopy(102, std::nullopt);  // started from the Finder
    runCopy(103, work.appDir);
    runCopy(104, "");  // an empty value is not the default copy
    runCopy(105, std::nullopt);

    live.reconcile();

    // 102 is the first copy without a directory argument and 101 the first with work's; 105 and
    // 103 come later and are passed over, and 100 and 104 match no profile.
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->lastList(),
              (std::vector<ProfileInfo>{runningAs(store.defaultProfile(), 102), runningAs(work, 101)}));
}

TEST_F(LiveStateTest, SharedDirectoriesReportOnlyCollisionsUntilResolved) {
    // Takes the code directory of the default profile and keeps an app directory of its own; one
    // shared directory is enough for a collision.
    const auto clash = writeProfile("clash", home.currentUserHome() + "/.claude", "/p/clash/app");
    runCopy(110, std::nullopt);
    // Copy 110 is running, so a scan would have to read its arguments and raise this count.
    const int readsBefore = processes.argumentReads;
    const std::vector<DirCollision> expected{{"default", "clash", clash.codeDir, "Claude Code"}};

    live.reconcile();
    live.reconcile();

    // The unchanged collision is reported again by the second reconcile.
    ASSERT_EQ(delegate->calls.size(), 2u);
    for (const auto& call : delegate->calls) EXPECT_EQ(std::get<1>(call), expected);
    EXPECT_EQ(processes.argumentReads, readsBefore);  // no process scan

    // Without the file the clash is gone, and the next reconcile scans again and finds copy 110.
    fs::remove(store.root() + "/clash.json");
    live.reconcile();
    ASSERT_EQ(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->lastList(), (std::vector<ProfileInfo>{runningAs(store.defaultProfile(), 110)}));
}

// The same names, one directory edited: the check sees the edit, both into a collision and out.
TEST_F(LiveStateTest, AnEditedDirectoryIsCheckedForCollisionsAgain) {
    const auto work = writeProfile("work", "/p/work/code", "/p/work/app");
    const auto play = writeProfile("play", "/p/play/code", "/p/play/app");
    live.reconcile();
    ASSERT_EQ(delegate->calls.size(), 1u);
    ASSERT_EQ(delegate->calls.back().index(), 0u);

    writeProfile("play", "/p/play/code", work.appDir);
    live.reconcile();
    ASSERT_EQ(delegate->calls.size(), 2u);
    ASSERT_EQ(delegate->calls.back().index(), 1u);
    const auto& found = std::get<1>(delegate->calls.back());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].dir, work.appDir);
    EXPECT_EQ(found[0].kind, "Claude Desktop");

    writeProfile("play", "/p/play/code", play.appDir);
    live.reconcile();
    ASSERT_EQ(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls.back().index(), 0u);
}

TEST_F(LiveStateTest, ObservesTheFiveWorkspaceEventsInOrder) {
    std::vector<WorkspaceEvent> events;
    workspace.observers.forEach([&events](const auto& entry) { events.push_back(entry.first); });
    EXPECT_EQ(events, (std::vector<WorkspaceEvent>{WorkspaceEvent::didLaunch, WorkspaceEvent::didTerminate,
                                                   WorkspaceEvent::didActivate, WorkspaceEvent::didHide,
                                                   WorkspaceEvent::didUnhide}));
    EXPECT_TRUE(delegate->calls.empty());  // observing alone reconciles nothing
}

TEST_F(LiveStateTest, EveryEventAboutClaudeReconcilesOnce) {
    // Id 7 is not in the process table: the executable path in the event decides, not the process.
    for (const auto event : {WorkspaceEvent::didLaunch, WorkspaceEvent::didTerminate,
                             WorkspaceEvent::didActivate, WorkspaceEvent::didHide, WorkspaceEvent::didUnhide})
        workspace.post(event, 7, binary);
    EXPECT_EQ(delegate->calls.size(), 5u);
}

TEST_F(LiveStateTest, EventsAboutOtherApplicationsAreIgnored) {
    workspace.post(WorkspaceEvent::didLaunch, 8, "/usr/bin/gedit");
    // Ends like the installed program's path but lies elsewhere, so the whole path has to match.
    // The next two events carry no path and no application at all.
    workspace.post(WorkspaceEvent::didLaunch, 9, "/Users/me/Desktop/Claude.app/Contents/MacOS/Claude");
    workspace.post(WorkspaceEvent::didActivate, 10, std::nullopt);
    workspace.post(WorkspaceNotification{WorkspaceEvent::didHide, std::nullopt});
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(LiveStateTest, EventCarryingTheResolvedExecutablePathReconciles) {
    // The bundle is reached through a link; the kernel reports the link's target.
    fs::create_directory_symlink(temp.path() / "Apps", temp.path() / "Linked");
    defaults.set("ClaudeAppPath", temp.str() + "/Linked/Claude.app");
    workspace.post(WorkspaceEvent::didLaunch, 11, temp.str() + "/Linked/Claude.app/Contents/MacOS/Claude");
    // The path as configured, through the link, does not match; the canonical one below does.
    EXPECT_TRUE(delegate->calls.empty());
    workspace.post(WorkspaceEvent::didLaunch, 11, fs::canonical(binary).string());
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(LiveStateTest, WithoutDelegateReconcileReportsNothing) {
    std::weak_ptr<RecordingDelegate> watched = delegate;
    delegate.reset();  // held only weakly, so this ends it
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(live.delegate(), nullptr);
    runCopy(120, std::nullopt);
    // There is no report to look at: the test holds if this and the event after it return
    // normally.
    live.reconcile();
    workspace.post(WorkspaceEvent::didLaunch, 120, binary);
}

TEST_F(LiveStateTest, DestructionRemovesTheObservers) {
    // A second LiveState on the fixture's workspace, which adds its five observers to the five
    // already there.
    auto own = std::make_unique<LiveState>(workspace, store, claude);
    own->setDelegate(delegate);
    ASSERT_EQ(workspace.observers.size(), 10u);
    // A notification already on its way holds the observer itself.
    Workspace::Observer lateObserver;
    // Each entry overwrites the last, so what remains is a copy of the observer added last, the
    // didUnhide one of own. As a copy it survives the removal.
    workspace.observers.forEach([&lateObserver](const auto& entry) { lateObserver = entry.second; });

    own.reset();

    EXPECT_EQ(workspace.observers.size(), 5u);  // only the fixture's own remain
    // The event and path are ones that would reconcile, and the delegate is still alive to record
    // it, so the observer itself must notice that its LiveState is gone.
    lateObserver(WorkspaceNotification{WorkspaceEvent::didUnhide, NotifiedApplication{1, binary}});
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(LiveStateTest, LastActiveNameStartsAtDefault) {
    EXPECT_EQ(live.lastActiveName(), "default");
    // No profile of that name was written here: the name is kept as given.
    live.markActive("work");
    EXPECT_EQ(live.lastActiveName(), "work");
}

// Where the table tells which ids it handed out, a reconcile after the first lists nothing: the
// known copies are checked one by one, the ids handed out since are looked at, and the
// profiles' locks name their copies. The answers stay those of a full scan.
class LiveStateSinceLastTest : public LiveStateTest {
protected:
    LiveStateSinceLastTest() {
        // Ids run up to 99 here and 50 is the last one handed out, so a test decides which ids
        // count as new by moving lastCreated.
        processes.largest = 99;
        processes.lastCreated = 50;
        processes.add(1, "/sbin/init");
        fs::create_directories(work.appDir);
    }

    // Returns a copy, because the next reconcile appends to the calls and may move the list a
    // reference would point to.
    std::vector<ProfileInfo> reconciled() {
        live.reconcile();
        return delegate->lastList();
    }
    std::vector<ProfileInfo> defaultStoppedAnd(const ProfileInfo& info) {
        return {stopped(store.defaultProfile()), info};
    }

    ResolvedProfile work = writeProfile("work", temp.str() + "/work/code", temp.str() + "/work/app");
};

TEST_F(LiveStateSinceLastTest, CopiesStartedBetweenReconcilesWithoutALockAreFoundByTheirIds) {
    // The first reconcile does the full listing; the count taken after it must not rise again.
    reconciled();
    const int listings = processes.listings;
    runOutsideCopy(60, work.appDir);           // started from a terminal, no lock yet
    runOutsideCopy(61, temp.str() + "/else");  // a directory of no profile
    // Moves the mark from 50 to 61, so ids 51 to 61 are the ones to look at, and both copies lie
    // among them.
    processes.lastCreated = 61;

    EXPECT_EQ(reconciled(), defaultStoppedAnd(runningAs(work, 60)));
    EXPECT_EQ(claude.runningInstances(),
              (std::vector<RunningClaude>{{60, work.appDir}, {61, temp.str() + "/else"}}));
    EXPECT_EQ(processes.listings, listings);
}

TEST_F(LiveStateSinceLastTest, CopiesStartedAcrossTheWrapOfIdsAreFound) {
    // With the mark going from 95 to 3 and 99 the largest id, the new ids are 96 to 99 and then
    // the low ones up to 3.
    processes.lastCreated = 95;
    reconciled();
    const int listings = processes.listings;
    runOutsideCopy(97, work.appDir);
    runOutsideCopy(3, std::nullopt);
    processes.lastCreated = 3;

    // The list follows the profiles, default first, not the order in which the ids were handed
    // out.
    EXPECT_EQ(reconciled(), (std::vector<ProfileInfo>{runningAs(store.defaultProfile(), 3), runningAs(work, 97)}));
    EXPECT_EQ(processes.listings, listings);
}

// Each row: the process with the id the work profile's lock names, at the first reconcile
// and at the second (absent: none), the mark at the second, and whether it is work's copy then.
struct LockedPid {
    const char* name;
    std::optional<FakeProcess> first;
    std::optional<FakeProcess> then;
    // 50 means no id was handed out since the first reconcile; 70 makes the locked id one of the
    // new ones.
    Pid mark;
    bool isTheCopy;
    // GoogleTest finds this overload and prints a failing row by its name instead of its bytes.
    friend void PrintTo(const LockedPid& row, std::ostream* out) { *out << row.name; }
};

class LockNaming : public LiveStateSinceLastTest, public ::testing::WithParamInterface<LockedPid> {
protected:
    // "claude" stands for the installed program, "work" for the work profile's directory.
    std::optional<FakeProcess> resolved(std::optional<FakeProcess> process) const {
        // The rows are built before the fixture and its temporary directory exist, so they hold
        // placeholders that are replaced here.
        if (!process) return process;
        if (process->executablePath == "claude") process->executablePath = binary;
        // The program's path goes in front as the first argument, after the replacement above so
        // that it is the real one.
        process->arguments.insert(process->arguments.begin(), process->executablePath);
        // Swaps the last four characters, so --user-data-dir=work ends in the real directory;
        // /d/else stays as written.
        for (auto& argument : process->arguments)
            if (argument.ends_with("=work")) argument.replace(argument.size() - 4, 4, work.appDir);
        return process;
    }
};

TEST_P(LockNaming, LeadsToTheProfilesCopyOnlyWhenThatProcessIsIt) {
    constexpr Pid locked = 70;
    writeLock(work.appDir, locked);
    if (const auto first = resolved(GetParam().first)) processes.processes.push_back(*first);
    reconciled();
    // Swaps what runs under the locked id between the two reconciles. In the row of the dead id
    // there is nothing to remove or to add.
    processes.remove(locked);
    if (const auto then = resolved(GetParam().then)) processes.processes.push_back(*then);
    processes.lastCreated = GetParam().mark;

    EXPECT_EQ(reconciled(), defaultStoppedAnd(GetParam().isTheCopy ? runningAs(work, locked) : stopped(work)));
}

FakeProcess lockedPid(std::string program, std::vector<std::string> arguments) {
    // The id has to equal locked in the test above, or the lock would name a process the row does
    // not describe.
    return {70, std::move(program), std::move(arguments), true, {}, 1};
}
const FakeProcess workCopy = lockedPid("claude", {"--user-data-dir=work"});

// The rows vary one thing at a time: the program, the directory, the helper's --type argument, or
// what the id stands for later. In the last row the mark stays at 50, so id 70 is not among the
// new ones and the lock has to lead to it. The names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Rows, LockNaming,
    ::testing::Values(LockedPid{"TheCopy", workCopy, workCopy, 50, true},
                      LockedPid{"ADeadPid", std::nullopt, std::nullopt, 50, false},
                      LockedPid{"APidReusedSince", workCopy, lockedPid("/usr/bin/sleep", {"60"}), 70, false},
                      LockedPid{"AHelper", lockedPid("claude", {"--type=renderer", "--user-data-dir=work"}),
                                lockedPid("claude", {"--type=renderer", "--user-data-dir=work"}), 50, false},
                      LockedPid{"AnotherProgram", lockedPid("/usr/bin/other", {"--user-data-dir=work"}),
                                lockedPid("/usr/bin/other", {"--user-data-dir=work"}), 50, false},
                      LockedPid{"ACopyOfAnotherDirectory", lockedPid("claude", {"--user-data-dir=/d/else"}),
                                lockedPid("claude", {"--user-data-dir=/d/else"}), 50, false},
                      // A launcher that replaced itself with Claude: no id was handed out.
                      LockedPid{"ALauncherThatBecameTheCopy", lockedPid("/usr/bin/bash", {"-c", "exec claude"}),
                                workCopy, 50, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A launcher that replaces itself with Claude takes no new id: only the lock, made later, names
// the copy. It is read when the watch tells of it, and again when the copy's lock goes.
TEST_F(LiveStateSinceLastTest, ALockMadeAndRemovedBetweenReconcilesIsTakenInWhenTold) {
    processes.add(70, "/usr/bin/bash", {"-c", "exec claude"});
    EXPECT_EQ(reconciled(), defaultStoppedAnd(stopped(work)));
    processes.remove(70);
    processes.add(70, binary, {"--user-data-dir=" + work.appDir});
    EXPECT_EQ(reconciled(), defaultStoppedAnd(stopped(work)));

    writeLock(work.appDir, 70);
    EXPECT_EQ(reconciled(), defaultStoppedAnd(runningAs(work, 70)));
    EXPECT_EQ(reconciled(), defaultStoppedAnd(runningAs(work, 70)));

    // Its lock gone and the process another program: no copy is left.
    fs::remove(work.appDir + "/SingletonLock");
    changedLock(work.appDir);
    processes.remove(70);
    processes.add(70, "/usr/bin/sleep", {"60"});
    EXPECT_EQ(reconciled(), defaultStoppedAnd(stopped(work)));
}

TEST_F(LiveStateSinceLastTest, ALockOfAnotherHostDecidesNothing) {
    processes.host = "here";
    runOutsideCopy(71, work.appDir);
    runOutsideCopy(72, work.appDir);  // a second start on the same directory
    const auto lockNaming = [&](const std::string& target) {
        fs::remove(work.appDir + "/SingletonLock");
        fs::create_symlink(target, work.appDir + "/SingletonLock");
        changedLock(work.appDir);
    };

    // The directory is shared with another machine, whose copy holds the lock: kernel order decides.
    lockNaming("there-72");
    EXPECT_EQ(reconciled(), defaultStoppedAnd(runningAs(work, 71)));
    lockNaming("here-72");
    EXPECT_EQ(reconciled(), defaultStoppedAnd(runningAs(work, 72)));
}

}  // namespace
}  // namespace qv::test
