// Loading through a watch of the root: what was read is kept until the watch reports a change.
#include <gtest/gtest.h>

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
