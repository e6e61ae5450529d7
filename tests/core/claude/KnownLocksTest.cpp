#include "core/claude/KnownLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

#include "tests/support/FakeEntryWatch.h"
#include "tests/support/MemoryFiles.h"

namespace qv::test {
namespace {

const std::string work = "/home/u/.quillvesper/data/work/app";
const std::string other = "/home/u/.quillvesper/data/other/app";
const std::string workLock = work + "/SingletonLock";
const std::string otherLock = other + "/SingletonLock";

// Files that log every read of a link, next to the watch's follows.
class LoggedFiles : public MemoryFiles {
public:
    std::optional<std::string> linkTarget(const std::string& path) override {
        log.push_back("read " + path);
        return MemoryFiles::linkTarget(path);
    }
    std::vector<std::string> log;
};

class KnownLocksTest : public ::testing::Test {
public:
    KnownLocksTest() {
        watch.log = &files.log;
        lock(work, "box-51");
        lock(other, "box-61");
    }

    // The lock as the copy leaves it, changed on disk without the watch being told.
    void lock(const std::string& dir, const std::string& target) { files.addLink(dir + "/SingletonLock", target); }
    void unlock(const std::string& dir) { files.removeAll(dir + "/SingletonLock"); }
    // A look that asks for each directory, as a listing of two profiles does.
    std::vector<std::optional<Pid>> look(const std::optional<std::string>& host = "box") {
        locks->beginLook(host);
        return {locks->ownerOf(work), locks->ownerOf(other)};
    }
    int reads() const { return static_cast<int>(std::count_if(files.log.begin(), files.log.end(), [](const auto& line) {
        return line.starts_with("read ");
    })); }

    using Owners = std::vector<std::optional<Pid>>;
    LoggedFiles files;
    FakeEntryWatch watch;
    std::unique_ptr<KnownLocks> locks = std::make_unique<KnownLocks>(files, &watch);
};

TEST_F(KnownLocksTest, ALockIsFollowedBeforeItIsReadAndReadAgainOnlyWhenTheWatchTellsOfIt) {
    EXPECT_EQ(look(), (Owners{51, 61}));
    EXPECT_EQ(files.log, (std::vector<std::string>{"follow " + workLock, "read " + workLock, "follow " + otherLock,
                                                   "read " + otherLock}));

    // Nothing told: nothing read, the owners as they were.
    lock(work, "box-52");
    EXPECT_EQ(look(), (Owners{51, 61}));
    EXPECT_EQ(reads(), 2);

    // Told: read again, that lock only.
    watch.touch(workLock);
    EXPECT_EQ(look(), (Owners{52, 61}));
    EXPECT_EQ(reads(), 3);
    unlock(other);
    watch.touch(otherLock);
    EXPECT_EQ(look(), (Owners{52, std::nullopt}));
    lock(other, "box-62");
    watch.touch(otherLock);
    EXPECT_EQ(look(), (Owners{52, 62}));
    EXPECT_EQ(reads(), 5);
    EXPECT_EQ(watch.followed, (std::set<std::string>{workLock, otherLock}));
}

TEST_F(KnownLocksTest, WithinALookALockHasOneOwner) {
    locks->beginLook("box");
    EXPECT_EQ(locks->ownerOf(work), 51);
    // Changed and told while the look goes on: this look keeps its owner, the next one reads it.
    lock(work, "box-52");
    watch.touch(workLock);
    EXPECT_EQ(locks->ownerOf(work), 51);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(look(), (Owners{52, 61}));
}

// Each row: what, done before the first look, makes every lock be read at each look, though none
// was told; or the host of the second look, whose locks read differently.
struct ReadAnew {
    const char* what;
    std::function<void(KnownLocksTest&)> before;
    std::optional<std::string> host = "box";
    friend void PrintTo(const ReadAnew& row, std::ostream* out) { *out << row.what; }
};

class EveryLockReadAnew : public KnownLocksTest, public ::testing::WithParamInterface<ReadAnew> {};

TEST_P(EveryLockReadAnew, WhenChangesMayHaveBeenMissed) {
    GetParam().before(*this);
    look();
    lock(work, GetParam().host ? "box-52" : "elsewhere-52");
    lock(other, GetParam().host ? "box-62" : "elsewhere-62");
    EXPECT_EQ(look(GetParam().host), (Owners{52, 62})) << GetParam().what;
    EXPECT_EQ(reads(), 4) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EveryLockReadAnew,
    ::testing::Values(
        ReadAnew{"NeitherCanBeFollowed",
                 [](KnownLocksTest& test) { test.watch.unfollowable = {workLock, otherLock}; }},
        ReadAnew{"NoWatch", [](KnownLocksTest& test) { test.locks = std::make_unique<KnownLocks>(test.files, nullptr); }},
        // Only the locks of this host name processes here: another host's name reads them anew.
        ReadAnew{"TheHostIsNoLongerKnown", [](KnownLocksTest&) {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(KnownLocksTest, LostEventsHaveEveryLockReadAgain) {
    look();
    lock(work, "box-52");
    lock(other, "box-62");
    watch.lost = true;
    EXPECT_EQ(look(), (Owners{52, 62}));
    // And they are kept again afterwards.
    lock(work, "box-53");
    EXPECT_EQ(look(), (Owners{52, 62}));
}

TEST_F(KnownLocksTest, ALockThatCannotBeFollowedIsReadAtEveryLookTheOthersNot) {
    watch.unfollowable = {otherLock};
    look();
    lock(work, "box-52");
    lock(other, "box-62");
    EXPECT_EQ(look(), (Owners{51, 62}));
    lock(other, "box-63");
    EXPECT_EQ(look(), (Owners{51, 63}));
}

TEST_F(KnownLocksTest, ADirectoryNoLongerAskedForIsNoLongerFollowedAndIsReadAnewWhenAskedAgain) {
    look();
    for (int i = 0; i < 40; ++i) {
        locks->beginLook("box");
        EXPECT_EQ(locks->ownerOf(work), 51);
    }
    EXPECT_EQ(watch.forgotten, (std::vector<std::string>{otherLock}));
    EXPECT_EQ(watch.followed, (std::set<std::string>{workLock}));

    // Changed while not followed: read again when asked for again.
    lock(other, "box-62");
    EXPECT_EQ(look(), (Owners{51, 62}));
    EXPECT_EQ(watch.followed, (std::set<std::string>{workLock, otherLock}));
}

TEST_F(KnownLocksTest, NoDirectoryHasNoLockAndIsNotFollowed) {
    files.addLink("/SingletonLock", "box-51");
    locks->beginLook("box");
    EXPECT_EQ(locks->ownerOf(""), std::nullopt);
    EXPECT_TRUE(files.log.empty());
}

TEST_F(KnownLocksTest, WhatItFollowsIsForgottenWithIt) {
    look();
    locks.reset();
    EXPECT_TRUE(watch.followed.empty());
}

}  // namespace
}  // namespace qv::test
