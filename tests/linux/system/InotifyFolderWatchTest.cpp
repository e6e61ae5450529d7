/*
 * Makes, writes, renames and removes files in one real folder and checks what InotifyFolderWatch
 * reports. After watch(), takeChanges() answers whether there was news and takeChangedNames()
 * which entries it concerned, with nullopt when that is unknown. Both use up the news they report,
 * so a test asks through one of them and asks again to see quiet. A folder that is gone counts as
 * changed, and is picked up again once it exists.
 */
#include "linux/system/InotifyFolderWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <tuple>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

class InotifyFolderWatchTest : public ::testing::Test {
protected:
    // Runs after the members below are initialised, so folder is already set. The folder must
    // exist before watch() is called, or there is nothing to watch.
    InotifyFolderWatchTest() { fs::create_directories(folder); }

    TempDir temp;
    fs::path folder = temp.str() + "/root";
    InotifyFolderWatch watch;
};

TEST_F(InotifyFolderWatchTest, ReportsEachKindOfChangeOnceAndNothingWhileQuiet) {
    std::ofstream(folder / "a.json") << "{}";  // before the watch: no news
    ASSERT_TRUE(watch.watch(folder.string()));
    EXPECT_FALSE(watch.takeChanges());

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
        // Creating a file and writing to it causes several events. The ask before must have taken
        // them all, or the rest would show up here as a second change.
        EXPECT_FALSE(watch.takeChanges()) << what;
    }
    // Reading is no change.
    std::ifstream(folder / "missing.json");
    EXPECT_FALSE(watch.takeChanges());
}

TEST_F(InotifyFolderWatchTest, NamesTheEntriesOfEachChangeAndNoneWhileQuiet) {
    std::ofstream(folder / "a.json") << "{}";
    ASSERT_TRUE(watch.watch(folder.string()));
    using Names = std::set<std::string>;
    EXPECT_EQ(watch.takeChangedNames(), Names{});

    const std::vector<std::tuple<const char*, std::function<void()>, Names>> changes{
        {"created", [&] { std::ofstream(folder / "b.json") << "{}"; }, {"b.json"}},
        {"written", [&] { std::ofstream(folder / "a.json", std::ios::app) << " "; }, {"a.json"}},
        {"renamed", [&] { fs::rename(folder / "b.json", folder / "c.json"); }, {"b.json", "c.json"}},
        {"made unreadable", [&] { fs::permissions(folder / "a.json", fs::perms::none); }, {"a.json"}},
        {"two at once", [&] { fs::remove(folder / "c.json");
             fs::remove(folder / "a.json"); }, {"a.json", "c.json"}},
    };
    for (const auto& [what, change, names] : changes) {
        change();
        // A rename concerns two entries, so the old and the new name are both expected. The answer
        // is a set, and the order of events plays no part.
        EXPECT_EQ(watch.takeChangedNames(), names) << what;
        EXPECT_EQ(watch.takeChangedNames(), Names{}) << what;
    }
}

TEST_F(InotifyFolderWatchTest, WhatChangedIsUnknownWhenTheFolderItselfWentOrCameAgain) {
    ASSERT_TRUE(watch.watch(folder.string()));
    std::ofstream(folder / "a.json") << "{}";
    fs::remove_all(folder);
    // The news of a.json was still waiting, but with the folder gone a list of names would be
    // incomplete, so the answer is nullopt.
    EXPECT_EQ(watch.takeChangedNames(), std::nullopt);
    fs::create_directories(folder);
    EXPECT_EQ(watch.takeChangedNames(), std::nullopt);  // watched anew: what is there is news
    std::ofstream(folder / "b.json") << "{}";
    // Exact names are back after a single unknown answer, which shows that the new folder is
    // watched and not the removed one.
    EXPECT_EQ(watch.takeChangedNames(), std::set<std::string>{"b.json"});

    InotifyFolderWatch unwatched;
    EXPECT_FALSE(unwatched.watch((folder / "absent").string()));
    EXPECT_EQ(unwatched.takeChangedNames(), std::nullopt);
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
    // Nothing happens between the two asks. Without a watch, quiet cannot be told from change, so
    // the answer errs towards change.
    EXPECT_TRUE(watch.takeChanges());
    EXPECT_TRUE(watch.takeChanges());
}

}  // namespace
}  // namespace qv::test
