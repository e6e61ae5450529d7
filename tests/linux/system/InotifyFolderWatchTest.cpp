/*
 * Runs the folder watch against real changes on disk. watch() starts it and tells whether that
 * worked; takeChanges() tells whether anything happened since the last call and clears the news.
 * The tests ask right after a change without waiting, because the kernel queues inotify events
 * within the call that causes them.
 */
#include "linux/system/InotifyFolderWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

class InotifyFolderWatchTest : public ::testing::Test {
protected:
    InotifyFolderWatchTest() { fs::create_directories(folder); }

    TempDir temp;
    // Built from temp, so temp must be declared before it.
    fs::path folder = temp.str() + "/root";
    InotifyFolderWatch watch;
};

TEST_F(InotifyFolderWatchTest, ReportsEachKindOfChangeOnceAndNothingWhileQuiet) {
    std::ofstream(folder / "a.json") << "{}";  // before the watch: no news
    ASSERT_TRUE(watch.watch(folder.string()));
    EXPECT_FALSE(watch.takeChanges());

    // The order matters: b.json is created, renamed to c.json and removed under that name.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"created", [&] { std::ofstream(folder / "b.json") << "{}"; }},
        {"written", [&] { std::ofstream(folder / "a.json", std::ios::app) << " "; }},
        {"renamed", [&] { fs::rename(folder / "b.json", folder / "c.json"); }},
        {"made unreadable", [&] { fs::permissions(folder / "a.json", fs::perms::none); }},
        {"removed", [&] { fs::remove(folder / "c.json"); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_TRUE(watch.takeChanges()) << what;
        // One change can raise several events, such as a create and a write; the first call must
        // have drained them all.
        EXPECT_FALSE(watch.takeChanges()) << what;
    }
    // Reading is no change.
    std::ifstream(folder / "missing.json");
    EXPECT_FALSE(watch.takeChanges());
}

TEST_F(InotifyFolderWatchTest, AFolderRemovedAndMadeAgainIsWatchedAgain) {
    ASSERT_TRUE(watch.watch(folder.string()));
    fs::remove_all(folder);
    EXPECT_TRUE(watch.takeChanges());
    fs::create_directories(folder);
    EXPECT_TRUE(watch.takeChanges());  // watched anew, and that is news too

    std::ofstream(folder / "new.json") << "{}";
    EXPECT_TRUE(watch.takeChanges());
    EXPECT_FALSE(watch.takeChanges());
}

TEST_F(InotifyFolderWatchTest, AFolderThatCannotBeWatchedAlwaysReportsChanges) {
    EXPECT_FALSE(watch.watch((folder / "absent").string()));
    // Asking does not use up the failure, so a caller keeps looking for itself instead of missing
    // changes.
    EXPECT_TRUE(watch.takeChanges());
    EXPECT_TRUE(watch.takeChanges());
}

}  // namespace
}  // namespace qv::test
