// Small files against hostile things in their place, a full disk and a writer killed part-way,
// read and created as the profile store reads and creates them.

#include "linux/system/PosixFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/profiles/ProfileError.h"
#include "core/profiles/ProfileStore.h"
#include "tests/support/ChildWithOwnMounts.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

using Status = Files::ReadStatus;
constexpr std::size_t limit = 1024;

struct ReadCase {
    const char* label;
    std::function<void(const fs::path&)> make;
    Status status;
    std::string contents;
};

void sized(const fs::path& path, off_t size) {
    writeFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);  // sparse: no disk is used
}

TEST(PosixFilesTest, ReadsOnlyWholeRegularFilesWithinTheLimitAndNeverBlocks) {
    const std::vector<ReadCase> cases{
        {"a small file", [](const fs::path& p) { writeFile(p, "{}"); }, Status::read, "{}"},
        {"an empty file", [](const fs::path& p) { writeFile(p, ""); }, Status::read, ""},
        {"exactly the limit", [](const fs::path& p) { writeFile(p, std::string(limit, 'x')); }, Status::read,
         std::string(limit, 'x')},
        {"a byte past the limit", [](const fs::path& p) { writeFile(p, std::string(limit + 1, 'x')); },
         Status::tooLarge, ""},
        {"100 MB", [](const fs::path& p) { sized(p, 100 * 1024 * 1024); }, Status::tooLarge, ""},
        {"nothing", [](const fs::path&) {}, Status::missing, ""},
        {"a link to nowhere", [](const fs::path& p) { fs::create_symlink("/nonexistent/x", p); }, Status::missing, ""},
        {"a FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         Status::notAFile, ""},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, Status::notAFile, ""},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, Status::notAFile, ""},
        {"a socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         Status::notAFile, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path path = dir.path() / "x.json";
        c.make(path);
        const auto read = PosixFiles::read(path, limit);
        EXPECT_EQ(read.status, c.status) << c.label;
        EXPECT_EQ(read.contents, c.contents) << c.label;
    }
}

class ProfileCreationTest : public ::testing::Test {
protected:
    fs::path root() const { return home.path() / ".quillvesper"; }
    // Every name in the root, the data folder left out.
    std::vector<std::string> rootEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root()))
            if (entry.path().filename() != "data") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const auto& profile : store.loadAll()) names.push_back(profile.name);
        return names;
    }

    TempDir home;
    FakeHomeDirectory homeDirectory{home.str()};
    PosixFiles files;
    ProfileStore store{homeDirectory, files};
};

// A full disk leaves no profile file at all, so the name is free again once there is room.
TEST_F(ProfileCreationTest, AFullDiskLeavesNoProfileFile) {
    const std::string report = inChildWithOwnMounts([&]() -> std::string {
        if (::mount("tmpfs", home.path().c_str(), "tmpfs", 0, "size=64k") != 0) return "skip: cannot mount a tmpfs here";
        (void)store.root();
        fillToTheLastByte(home.path() / "filler");
        try {
            store.create("work", std::nullopt, std::nullopt);
            return "the profile was created on a full disk";
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::no_space_on_device) return std::string("another error: ") + error.what();
        }
        if (!rootEntries().empty()) return "left behind: " + rootEntries().front();
        if (listed() != std::vector<std::string>{"default"}) return "a profile is listed";
        // Room again: the same name is free.
        fs::remove(home.path() / "filler");
        try {
            store.create("work", std::nullopt, std::nullopt);
        } catch (const std::exception& error) {
            return std::string("with room again: ") + error.what();
        }
        if (listed() != std::vector<std::string>{"default", "work"}) return "the profile is not listed";
        ::umount(home.path().c_str());
        return "";
    });
    if (report.starts_with("skip:")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

TEST_F(ProfileCreationTest, AnExistingEntryIsNeverReplaced) {
    writeFile(root() / "work.json", "mine");
    // Made after the store's own check, as by another program at the same moment.
    EXPECT_EQ(files.createFile((root() / "work.json").string(), "theirs"), std::errc::file_exists);
    EXPECT_EQ(readFile(root() / "work.json"), "mine");
    EXPECT_EQ(rootEntries(), std::vector<std::string>{"work.json"});
}

// A creator killed at any moment leaves either no file or a whole one, never an empty one.
TEST_F(ProfileCreationTest, ACreatorKilledAtAnyMomentLeavesNoEmptyProfileFile) {
    constexpr int rounds = 150;
    int reported = 0;
    for (int round = 0; round < rounds; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t creator = ::fork();
        ASSERT_GE(creator, 0);
        if (creator == 0) {
            for (int n = 0;; ++n) {
                store.create("r" + std::to_string(round) + "-" + std::to_string(n), std::nullopt, std::nullopt);
                (void)!::write(progress[1], "c", 1);
            }
        }
        ::close(progress[1]);
        // Killed while making its first, second or third file.
        for (int made = 0; made < round % 3; ++made) {
            char byte = 0;
            ASSERT_EQ(::read(progress[0], &byte, 1), 1) << "round " << round;
            ++reported;
        }
        ::kill(creator, SIGKILL);
        ::close(progress[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(creator, &status, 0), creator);
    }
    int profiles = 0;
    for (const auto& entry : fs::directory_iterator(root())) {
        if (entry.path().extension() != ".json") continue;
        ++profiles;
        EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
    }
    EXPECT_GE(profiles, reported);
    EXPECT_EQ(listed().size(), static_cast<std::size_t>(profiles) + 1);
}

}  // namespace
}  // namespace qv::test
