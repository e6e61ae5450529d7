// Loading through a watch of the root: what was read is kept until the watch reports a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/profiles/ProfileStore.h"
#include "tests/support/FakeFolderWatch.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/SystemFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

class ProfileStoreWatchTest : public ::testing::Test {
protected:
    void writeProfile(const fs::path& path, const std::string& desktop) {
        std::ofstream(path) << R"({"paths":{"code":"/c/)" << desktop << R"(","desktop":")" << desktop << R"("}})";
    }
    std::vector<std::string> appDirs() {
        std::vector<std::string> dirs;
        for (const auto& profile : store.loadAll()) dirs.push_back(profile.appDir);
        dirs.erase(dirs.begin());  // the built-in profile
        return dirs;
    }

    TempDir home;
    FakeHomeDirectory homeDirectory{home.str()};
    FakeFolderWatch watch;
    ProfileStore store{homeDirectory, systemFiles(), &watch};
    fs::path file = fs::path(store.root()) / "work.json";
};

TEST_F(ProfileStoreWatchTest, AnUnchangedRootIsNotReadAgainAndAReportedChangeIs) {
    writeProfile(file, "/a/one");
    EXPECT_EQ(appDirs(), std::vector<std::string>{"/a/one"});
    EXPECT_EQ(watch.watched, std::vector<std::string>{store.root()});

    writeProfile(file, "/a/two");  // the watch has not told of it: the kept profiles stand
    EXPECT_EQ(appDirs(), std::vector<std::string>{"/a/one"});

    watch.changed = true;
    EXPECT_EQ(appDirs(), std::vector<std::string>{"/a/two"});
    EXPECT_EQ(watch.watched.size(), 1u);
}

// Where the watch names what changed, only those files are read again; the listing still decides
// which profiles there are and in what order.
TEST_F(ProfileStoreWatchTest, OnlyTheFilesTheWatchNamesAreReadAgain) {
    const fs::path other = fs::path(store.root()) / "other.json";
    writeProfile(file, "/a/one");
    writeProfile(other, "/b/one");
    const auto before = appDirs();
    ASSERT_EQ(before.size(), 2u);

    writeProfile(file, "/a/two");
    writeProfile(other, "/b/two");  // changed too, but the watch does not name it
    watch.changedNames = {"work.json"};
    auto after = appDirs();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"/a/two", "/b/one"}));

    // A new file and a removed one, both named: the listing's entries, the new file read.
    const fs::path added = fs::path(store.root()) / "added.json";
    writeProfile(added, "/c/one");
    fs::remove(other);
    watch.changedNames = {"added.json", "other.json"};
    after = appDirs();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"/a/two", "/c/one"}));

    // Named but not a profile file (a temporary file of a creation): nothing is read again.
    writeProfile(file, "/a/three");
    watch.changedNames = {"work.json.tmp-AbC123"};
    after = appDirs();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"/a/two", "/c/one"}));

    // Which changed cannot be told: every file is read again.
    watch.changed = true;
    after = appDirs();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"/a/three", "/c/one"}));
}

TEST_F(ProfileStoreWatchTest, WithoutAWatchEveryLoadReads) {
    watch.watchable = false;
    writeProfile(file, "/a/one");
    EXPECT_EQ(appDirs(), std::vector<std::string>{"/a/one"});
    writeProfile(file, "/a/two");
    EXPECT_EQ(appDirs(), std::vector<std::string>{"/a/two"});
}

TEST_F(ProfileStoreWatchTest, AProfileReadThroughALinkIsReadAgainAtEveryLoad) {
    const fs::path target = home.str() + "/elsewhere.json";
    writeProfile(target, "/a/one");
    fs::create_symlink(target, file);
    EXPECT_EQ(appDirs(), std::vector<std::string>{"/a/one"});

    writeProfile(target, "/a/two");  // outside the root: no watch of it could tell
    EXPECT_EQ(appDirs(), std::vector<std::string>{"/a/two"});
}

}  // namespace
}  // namespace qv::test
