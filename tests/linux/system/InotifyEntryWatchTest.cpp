/*
 * Changes real folders, links and locks under a temporary directory and checks which followed
 * paths InotifyEntryWatch then names. A path goes to follow(), the file system is changed, and
 * told() takes the answer: a set of paths, an empty set for no news, or nullopt when no path can
 * be ruled out. Asking uses up the news, so many tests ask twice. The cases that need a lowered
 * watch limit or a mount run in a child, which returns its answers as text for the parent to
 * compare.
 */
#include "linux/system/InotifyEntryWatch.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/CapturedLog.h"
#include "tests/support/ChildWithOwnMounts.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

using Told = std::optional<std::set<std::string>>;
const Told nothing = std::set<std::string>{};

// Keeps nullopt apart from an empty set. Copying into a set leaves the order of the answer, and a
// path named twice in it, out of the comparison.
Told told(InotifyEntryWatch& watch) {
    const auto changed = watch.takeChanged();
    if (!changed) return std::nullopt;
    return std::set<std::string>(changed->begin(), changed->end());
}

// A lock as Chromium makes it: a link to "<host>-<pid>", replaced by a rename over it.
void makeLock(const fs::path& dir, const std::string& target) { fs::create_symlink(target, dir / "SingletonLock"); }
// The rename swaps the target with no moment at which the lock is missing. The helper link lives
// in the same folder, so it causes events of its own that must not be taken for more news.
void replaceLock(const fs::path& dir, const std::string& target) {
    fs::create_symlink(target, dir / "SingletonLock.new");
    fs::rename(dir / "SingletonLock.new", dir / "SingletonLock");
}

std::string lockIn(const fs::path& dir) { return (dir / "SingletonLock").string(); }

// Changes made one at a time, each with the paths the next ask tells; the ask after that tells none.
using Steps = std::vector<std::tuple<const char*, std::function<void()>, std::set<std::string>>>;
// The steps share one file tree and run in order: each starts from what the earlier ones left, so
// moving or dropping one changes those after it.
void expectEachStepTold(InotifyEntryWatch& watch, const Steps& steps) {
    for (const auto& [what, change, expected] : steps) {
        change();
        EXPECT_EQ(told(watch), expected) << what;
        EXPECT_EQ(told(watch), nothing) << what << ", asked again";
    }
}

// Members are built in the order they stand: root needs temp, and watch is destroyed before the
// folder it watches.
class InotifyEntryWatchTest : public ::testing::Test {
protected:
    TempDir temp;
    // Without links on the way, so that the folders on it are those of the path.
    fs::path root = fs::canonical(temp.path());
    InotifyEntryWatch watch;
};

TEST_F(InotifyEntryWatchTest, TellsOfEachChangeToALockOnceAndOfNothingElse) {
    const fs::path work = root / "work", other = root / "other";
    fs::create_directories(work);
    fs::create_directories(other);
    makeLock(work, "box-50");  // before it is followed: no news
    ASSERT_TRUE(watch.follow(lockIn(work)));
    ASSERT_TRUE(watch.follow(lockIn(other)));
    EXPECT_EQ(told(watch), nothing);

    const Steps steps{
        {"replaced", [&] { replaceLock(work, "box-51"); }, {lockIn(work)}},
        {"removed", [&] { fs::remove(work / "SingletonLock"); }, {lockIn(work)}},
        {"made", [&] { makeLock(work, "box-52"); }, {lockIn(work)}},
        {"made in the other", [&] { makeLock(other, "box-60"); }, {lockIn(other)}},
        {"both at once", [&] { replaceLock(work, "box-53"); replaceLock(other, "box-61"); },
         {lockIn(work), lockIn(other)}},
        {"moved away", [&] { fs::rename(work / "SingletonLock", work / "Old"); }, {lockIn(work)}},
        {"moved back", [&] { fs::rename(work / "Old", work / "SingletonLock"); }, {lockIn(work)}},
        {"a file in its place", [&] { fs::remove(work / "SingletonLock"); std::ofstream(work / "SingletonLock"); },
         {lockIn(work)}},
        {"its permissions", [&] { fs::permissions(work / "SingletonLock", fs::perms::none); }, {lockIn(work)}},
        // What leaves the locks as they are.
        {"another entry made and removed", [&] { std::ofstream(work / "Cookies") << "x"; fs::remove(work / "Cookies"); },
         {}},
        {"the lock read", [&] { EXPECT_EQ(fs::read_symlink(other / "SingletonLock"), "box-61"); }, {}},
        {"another folder", [&] { fs::create_directories(root / "else/SingletonLock"); }, {}},
    };
    expectEachStepTold(watch, steps);
}

TEST_F(InotifyEntryWatchTest, AChangeAfterAnAnswerIsToldByTheNext) {
    const fs::path work = root / "work";
    fs::create_directories(work);
    ASSERT_TRUE(watch.follow(lockIn(work)));
    makeLock(work, "box-50");
    replaceLock(work, "box-51");
    // Two changes before one ask: told once.
    EXPECT_EQ(told(watch), Told({lockIn(work)}));
    // One after the answer, before the reader got to read: told at the next ask.
    replaceLock(work, "box-52");
    EXPECT_EQ(told(watch), Told({lockIn(work)}));
    EXPECT_EQ(told(watch), nothing);
}

// The data directory, and the folders above it, made, removed and renamed after the path was
// followed: each time the path leads elsewhere, and the lock where it leads is followed from then on.
TEST_F(InotifyEntryWatchTest, FollowsThePathThroughItsFoldersMadeRemovedAndRenamed) {
    // Just root exists when the path is followed. follow() must still succeed with data, work and
    // app missing, and the watch has to move down the path as they appear.
    const fs::path data = root / "data", app = data / "work/app";
    const std::string lock = lockIn(app);
    ASSERT_TRUE(watch.follow(lock));
    const std::set<std::string> it{lock};

    // The two steps without news change a lock under app-old or data-old, which the followed path
    // no longer reaches: watches placed there before the rename must not speak for it. An empty
    // folder made on the way is news, since the path now leads further.
    const Steps steps{
        {"the folder above made", [&] { fs::create_directory(data); }, it},
        {"the next made", [&] { fs::create_directory(data / "work"); }, it},
        {"the data directory made", [&] { fs::create_directory(app); }, it},
        {"its lock made", [&] { makeLock(app, "box-50"); }, it},
        {"the data directory renamed away", [&] { fs::rename(app, data / "work/app-old"); }, it},
        {"the lock where it went", [&] { replaceLock(data / "work/app-old", "box-51"); }, {}},
        {"another directory renamed in its place", [&] { fs::create_directory(data / "work/new");
                                                          fs::rename(data / "work/new", app); }, it},
        {"the lock of the new one", [&] { makeLock(app, "box-52"); }, it},
        {"a folder above renamed away", [&] { fs::rename(data, root / "data-old"); }, it},
        {"the lock where that went", [&] { replaceLock(root / "data-old/work/app", "box-53"); }, {}},
        {"the folders made anew", [&] { fs::create_directories(app); }, it},
        {"their lock", [&] { makeLock(app, "box-54"); }, it},
        {"the data directory removed with its lock", [&] { fs::remove_all(app); }, it},
        {"made again", [&] { fs::create_directory(app); }, it},
        {"its permissions", [&] { fs::permissions(app, fs::perms::owner_read); }, it},
        {"a folder above removed", [&] { fs::permissions(app, fs::perms::owner_all); fs::remove_all(data); }, it},
    };
    expectEachStepTold(watch, steps);
}

TEST_F(InotifyEntryWatchTest, FollowsTheLinksOnTheWayAsTheKernelDoes) {
    fs::create_directories(root / "real/app");
    fs::create_directories(root / "other/app");
    // A relative target is resolved from the folder that holds the link, here root, so
    // root/link/app means root/real/app.
    fs::create_directory_symlink("real", root / "link");  // relative, as "~/.config -> dotfiles/config"
    const std::string lock = lockIn(root / "link/app");
    ASSERT_TRUE(watch.follow(lock));
    const std::set<std::string> it{lock};

    // In the loop, link points at itself and the path cannot be resolved at all. Undoing it must
    // still be noticed, so the folder holding the link has to stay watched while the path leads
    // nowhere.
    const Steps steps{
        {"the lock where the link leads", [&] { makeLock(root / "real/app", "box-50"); }, it},
        {"the lock elsewhere", [&] { makeLock(root / "other/app", "box-60"); }, {}},
        {"the link pointed elsewhere", [&] { fs::remove(root / "link");
                                             fs::create_directory_symlink(root / "other", root / "link"); }, it},
        {"the lock where it led", [&] { replaceLock(root / "real/app", "box-51"); }, {}},
        {"the lock where it leads now", [&] { replaceLock(root / "other/app", "box-61"); }, it},
        {"the folder it leads to renamed", [&] { fs::rename(root / "other", root / "other-old"); }, it},
        {"a loop of links", [&] { fs::remove(root / "link"); fs::create_directory_symlink("link", root / "link"); }, it},
        {"the loop undone", [&] { fs::remove(root / "link"); fs::create_directory_symlink("real", root / "link"); }, it},
        {"the lock again", [&] { replaceLock(root / "real/app", "box-52"); }, it},
    };
    expectEachStepTold(watch, steps);
}

TEST_F(InotifyEntryWatchTest, APathForgottenIsNoLongerToldTheOthersAre) {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    ASSERT_TRUE(watch.follow(lockIn(root / "a")));
    ASSERT_TRUE(watch.follow(lockIn(root / "b")));
    watch.forget(lockIn(root / "a"));
    makeLock(root / "a", "box-50");
    makeLock(root / "b", "box-60");
    EXPECT_EQ(told(watch), Told({lockIn(root / "b")}));
}

// follow() refuses the path, so nothing can vouch for its being unchanged. Naming it at each ask
// makes a caller look again, which costs work but misses no change.
TEST_F(InotifyEntryWatchTest, ARelativePathCannotBeFollowedAndIsToldAtEveryAsk) {
    EXPECT_FALSE(watch.follow("data/app/SingletonLock"));
    EXPECT_EQ(told(watch), Told({"data/app/SingletonLock"}));
    EXPECT_EQ(told(watch), Told({"data/app/SingletonLock"}));
}

TEST_F(InotifyEntryWatchTest, AnOverflowedQueueTellsThatAnythingMayHaveChangedAndWatchesOnAfterwards) {
    std::size_t queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued == 0 || queued > 1'000'000)
        GTEST_SKIP() << "the queue holds " << queued << " events: too many to overflow here";
    const fs::path work = root / "work";
    fs::create_directories(work);
    ASSERT_TRUE(watch.follow(lockIn(work)));
    // Events of other entries of the data directory fill the queue too.
    for (std::size_t i = 0; i < queued / 2 + 16; ++i) {
        // A round gives at least two events, so a limit of 16384 means 8208 rounds and at least
        // 16416 events. The 16 extra rounds also make up for an odd limit halved downwards.
        // Creation and removal alternate because the kernel merges an event with an identical one
        // at the end of the queue. An ask inside the loop would empty the queue.
        std::ofstream(work / "Cookies");
        fs::remove(work / "Cookies");
    }
    // Events were lost, perhaps the lock's own, so an empty set would be a false answer. This ask
    // uses up the overflow, and the next can be exact again.
    EXPECT_EQ(told(watch), std::nullopt);
    EXPECT_EQ(told(watch), nothing);
    makeLock(work, "box-50");
    EXPECT_EQ(told(watch), Told({lockIn(work)}));
}

// Names just the folders that hold the locks, as the temporary root differs between runs.
// /x/b/SingletonLock and /x/c/SingletonLock give {b c}, in the set's sorted order; no path gives
// {}.
std::string describe(const Told& answer) {
    if (!answer) return "anything";
    std::string text = "{";
    // The text begins as one bracket, so a size above 1 means a name is already there and a space
    // is due.
    for (const std::string& path : *answer) text += (text.size() > 1 ? " " : "") + fs::path(path).parent_path().filename().string();
    return text + "}";
}

TEST_F(InotifyEntryWatchTest, PastTheLimitOfWatchesAPathIsToldAtEveryAskWithOneWarning) {
    const fs::path a = root / "a", b = root / "b", c = root / "c";
    for (const auto& dir : {a, b, c}) fs::create_directories(dir);
    // The folders on the way to a's lock, each a watch: as many as the limit allows.
    const int folders = static_cast<int>(std::distance(a.begin(), a.end()));
    // The path's components are counted with the root directory and a itself: /tmp/x/a gives /,
    // tmp, x and a, which makes a limit of 4 watches.
    const std::string transcript = inChildWithOwnUserNamespace([&] {
        std::ofstream("/proc/sys/user/max_inotify_watches") << folders;
        CapturedLog log;
        std::string lines;
        // Made in the child after the limit is written, so that its watches count against that
        // limit. The fixture's watch was made before, in the parent.
        InotifyEntryWatch limited;
        const auto say = [&](const std::string& line) { lines += line + "\n"; };
        say(std::string("a ") + (limited.follow(lockIn(a)) ? "followed" : "not followed"));
        // b shares the folders above it with a and needs one more watch, for itself. With a limit
        // of 4 taken by /, tmp, x and a, that would be the fifth.
        say(std::string("b ") + (limited.follow(lockIn(b)) ? "followed" : "not followed"));
        say(std::string("c ") + (limited.follow(lockIn(c)) ? "followed" : "not followed"));
        say("quiet: " + describe(told(limited)));
        say("again: " + describe(told(limited)));
        makeLock(a, "box-50");
        // a is told because of its event, b and c because they lack a watch: one answer joins real
        // news and the fallback.
        say("a's lock: " + describe(told(limited)));
        // a's watches given back: b and c may be followed now, a folder for one of them (the first
        // in the order of their paths).
        limited.forget(lockIn(a));
        say("a forgotten: " + describe(told(limited)));
        // b holds the freed watch by now. The ask before still named it, since changes made while
        // it was unwatched could not be ruled out; c remains without one.
        say("then: " + describe(told(limited)));
        makeLock(b, "box-60");
        makeLock(c, "box-70");
        say("b's and c's locks: " + describe(told(limited)));
        say("warnings: " + std::to_string(log.lines().filter(QStringLiteral("limit of inotify watches")).size()));
        return lines;
    });
    if (transcript.starts_with("skip: ")) GTEST_SKIP() << transcript << ", so the limit cannot be lowered";
    EXPECT_EQ(transcript,
              "a followed\n"
              "b not followed\n"
              "c not followed\n"
              "quiet: {b c}\n"
              "again: {b c}\n"
              "a's lock: {a b c}\n"
              "a forgotten: {b c}\n"
              "then: {c}\n"
              "b's and c's locks: {b c}\n"
              "warnings: 1\n");
}

TEST_F(InotifyEntryWatchTest, AMountOnTheWayTellsThatAnythingMayHaveChanged) {
    const fs::path work = root / "work";
    fs::create_directories(work / "app");
    const std::string transcript = inChildWithOwnMounts([&] {
        InotifyEntryWatch inside;
        std::string lines;
        lines += std::string(inside.follow(lockIn(work / "app")) ? "followed" : "not followed") + "\n";
        lines += "quiet: " + describe(told(inside)) + "\n";
        // The empty tmpfs hides the app folder made above, yet no entry of a watched folder is
        // created, removed or renamed, so there is no event naming a path. That is why nullopt is
        // expected here and not the lock's path.
        if (::mount("none", work.c_str(), "tmpfs", 0, nullptr) != 0) return std::string("skip: no tmpfs may be mounted");
        lines += "mounted over: " + describe(told(inside)) + "\n";
        lines += "then: " + describe(told(inside)) + "\n";
        // This is told if the watch has walked the path again and now sits on the mounted folder,
        // not on the one hidden beneath it.
        fs::create_directory(work / "app");
        lines += "made in the mount: " + describe(told(inside)) + "\n";
        return lines;
    });
    if (transcript.starts_with("skip: ")) GTEST_SKIP() << transcript;
    EXPECT_EQ(transcript,
              "followed\n"
              "quiet: {}\n"
              "mounted over: anything\n"
              "then: {}\n"
              "made in the mount: {app}\n");
}

}  // namespace
}  // namespace qv::test
