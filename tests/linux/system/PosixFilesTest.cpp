// Small files against hostile things in their place, a full disk and a writer killed part-way,
// read and created as the profile store reads and creates them.

#include "linux/system/PosixFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/profiles/ProfileError.h"
#include "core/profiles/ProfileStore.h"
#include "linux/system/AtomicFile.h"
#include "tests/support/ChildWithOwnMounts.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/FileText.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

using Status = Files::ReadStatus;
// In bytes. The cases below sit on both sides of it: 1024 is read whole, 1025 is too large.
constexpr std::size_t limit = 1024;

// The make function puts the thing to be read at the path it is given, in a fresh folder. For a
// status other than read, the contents are expected to be empty.
struct ReadCase {
    const char* label;
    std::function<void(const fs::path&)> make;
    Status status;
    std::string contents;
};

// Returns void because ASSERT_EQ leaves the function with a plain return. A failure here ends the
// helper, not the test that called it.
void sized(const fs::path& path, off_t size) {
    writeFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);  // sparse: no disk is used
}

// There is no timeout: a read that waited for the FIFO's writer would hang here rather than fail.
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
             // The copy is cut at the size of sun_path, so the temporary folder's path has to be
             // short enough to fit.
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             // Binding is what creates the socket's file, and closing the descriptor does not
             // remove it, so the path still names a socket when it is read.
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

// Sets a file's modification time back, as if nobody had touched it for that long.
void leftAlone(const fs::path& path, std::chrono::seconds age) {
    // Follows links: given a link, it would change the time of the file the link leads to.
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// Five seconds past the limit, so that a file aged by this much is clearly over it, not right at
// it.
constexpr auto abandoned = PosixFiles::abandonedAfter + std::chrono::seconds(5);

// Holds a lock on the file as its writer does, for as long as it lives.
class WriterAtWork {
public:
    // The lock belongs to this open file, so the cleaner meets it through its own descriptor even
    // within one process. EXPECT is used because ASSERT returns from its function, which a
    // constructor does not allow.
    explicit WriterAtWork(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    // A copy would close the same descriptor a second time and could let go of the lock early.
    WriterAtWork(const WriterAtWork&) = delete;
    WriterAtWork& operator=(const WriterAtWork&) = delete;
    // Closing the only descriptor of this open file also releases its lock.
    ~WriterAtWork() { ::close(fd_); }

private:
    int fd_;
};

// With writerAtWork set, the file stays locked while the cleaner runs. The removed field tells
// whether the path must be gone afterwards.
struct LeftoverCase {
    const char* label;
    const char* name;
    std::function<void(const fs::path&)> make;
    bool writerAtWork;
    bool removed;
};

// Reports a link's own mode, not its target's, so callers pass the folder the link leads to. The
// result is 0 if nothing is there, which no mode expected below equals.
unsigned modeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The lengths around 256 and 512 would show a target cut at a buffer's size, as readlink shortens
// a long target without reporting an error.
TEST(PosixFilesTest, ALinkIsReadAsWrittenWhateverItsLength) {
    TempDir temp;
    PosixFiles files;
    const fs::path link = temp.path() / "SingletonLock";
    const std::string longest(4095, 'x');  // the longest target Linux keeps
    for (const std::string& target : {std::string("box-51"), std::string("../elsewhere/it"), std::string(255, 'a'),
                                      std::string(256, 'b'), std::string(511, 'c'), std::string(512, 'd'), longest}) {
        // Removes the link itself, not what it points to. In the first round there is nothing to
        // remove, which is no error.
        fs::remove(link);
        fs::create_symlink(target, link);
        EXPECT_EQ(files.linkTarget(link.string()), target) << target.size() << " bytes";
    }
    // The file holds text that would pass for a target, so an answer taken from its contents would
    // be noticed.
    writeFile(temp.path() / "file", "box-51");
    EXPECT_EQ(files.linkTarget((temp.path() / "file").string()), std::nullopt);
    EXPECT_EQ(files.linkTarget((temp.path() / "missing").string()), std::nullopt);
    EXPECT_EQ(files.linkTarget(temp.str()), std::nullopt);
}

TEST(PosixFilesTest, NewFoldersAreTheUsersAloneAndFoldersThereKeepTheirModes) {
    // Under this mask a folder made with the default mode would get 0755, so the 0700 expected
    // below has to be asked for by the code.
    const ScopedUmask usual(022);
    TempDir dir;
    PosixFiles files;
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0755));

    // The result is an error code, so false means success here and true means failure below.
    EXPECT_FALSE(files.createFolders((shared / "a/b/c").string()));
    EXPECT_EQ(modeOf(shared), 0755u) << "a folder that was there changed its mode";
    // The parents made on the way are checked too, not just the last folder.
    for (const char* made : {"a", "a/b", "a/b/c"}) EXPECT_EQ(modeOf(shared / made), 0700u) << made;
    EXPECT_FALSE(files.createFolders((shared / "a/b").string())) << "folders that exist are no error";

    std::ofstream(shared / "file") << "x";
    EXPECT_TRUE(files.createFolders((shared / "file").string())) << "a file is no folder";
    EXPECT_TRUE(files.createFolders((shared / "file/below").string()));
}

TEST(PosixFilesTest, AnOwnFolderThatLetsOthersInIsNarrowedOnceAndSaidSo) {
    struct Case {
        const char* what;
        unsigned mode;  // 0: a link to a folder of mode 0755
        unsigned after;
        bool said;
    };
    // Only access for the group or others leads to a change: 0500 stays 0500 and is not widened to
    // 0700. A folder reached through a link keeps its 0755, and nothing is said about it.
    const std::vector<Case> cases{
        {"readable by all", 0755, 0700, true},
        {"readable by the group", 0750, 0700, true},
        {"writable by all", 0777, 0700, true},
        {"the user's alone", 0700, 0700, false},
        {"narrower still", 0500, 0500, false},
        {"a link to a folder readable by all", 0, 0755, false},
    };
    TempDir dir;
    PosixFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.path() / c.what;
        fs::path target = folder;
        if (c.mode == 0) {
            target = dir.path() / "target";
            fs::create_directory(target);
            fs::permissions(target, fs::perms(0755));
            fs::create_directory_symlink(target, folder);
        } else {
            fs::create_directory(folder);
            // Set after creation, because the umask would take bits away from a mode such as 0777.
            fs::permissions(folder, fs::perms(c.mode));
        }
        ::testing::internal::CaptureStderr();
        files.keepPrivate(folder.string());
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Checks the target, since for the link case the folder's own path would give the mode of
        // the link.
        EXPECT_EQ(modeOf(target), c.after);
        EXPECT_EQ(said.find(folder.string() + " could be read by other users") != std::string::npos, c.said) << said;
        // Once narrowed, there is nothing more to say.
        ::testing::internal::CaptureStderr();
        files.keepPrivate(folder.string());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    // A folder that is not there must not be created by the attempt to narrow it.
    files.keepPrivate((dir.path() / "missing").string());
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(PosixFilesTest, OnlyTheTemporaryFilesOfKilledCreationsAreRemoved) {
    // The time is set back after writing, because writing would make the file young again.
    const auto old = [](const fs::path& p) {
        writeFile(p, "{ \"paths\"");
        leftAlone(p, abandoned);
    };
    // A file goes only if its name, age, kind and lock all allow it, and the cases that stay each
    // fail at one of these. The accepted name has six letters or digits after the last hyphen:
    // AbC123 passes, AbC12 is one short, and AbC1.3 contains a dot.
    const std::vector<LeftoverCase> cases{
        {"left by a killed creator", "work.json.tmp-AbC123", old, false, true},
        {"written just now", "work.json.tmp-AbC123", [](const fs::path& p) { writeFile(p, "{"); }, false, false},
        {"old, and its writer still at work", "work.json.tmp-AbC123", old, true, false},
        {"of another extension", "work.txt.tmp-AbC123", old, false, false},
        {"a filling shorter than the template's", "work.json.tmp-AbC12", old, false, false},
        {"a filling of other characters", "work.json.tmp-AbC1.3", old, false, false},
        {"no name before the extension", ".json.tmp-AbC123", old, false, false},
        {"a profile file", "work.json", old, false, false},
        {"a directory of that naming", "work.json.tmp-AbC123",
         [](const fs::path& p) {
             fs::create_directory(p);
             leftAlone(p, abandoned);
         },
         false, false},
        {"a link of that naming", "work.json.tmp-AbC123",
         [](const fs::path& p) {
             // The target is aged too, so a cleaner that followed the link would find an old file
             // and not spare it for being young.
             writeFile(p.parent_path() / "elsewhere", "{");
             leftAlone(p.parent_path() / "elsewhere", abandoned);
             fs::create_symlink("elsewhere", p);
         },
         false, false},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const fs::path path = folder.path() / c.name;
        c.make(path);
        {
            // The lock is held for the whole cleaning and released at the end of this block,
            // before the result is checked.
            std::optional<WriterAtWork> writer;
            if (c.writerAtWork) writer.emplace(path);
            PosixFiles().removeAbandonedCreations(folder.str(), ".json");
        }
        // Looks at the entry itself without following it, so a link left in place counts as
        // present whatever it leads to.
        EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.removed) << c.label;
        if (fs::exists(folder.path() / "elsewhere")) {
            EXPECT_EQ(readFile(folder.path() / "elsewhere"), "{") << c.label;
        }
    }
}

// A creation holds its temporary file until it has its name: a cleaner that took every
// temporary file at once, however young, would still take none of a creation at work.
TEST(PosixFilesTest, ACleanerAlongsideNeverTakesTheFileOfACreationAtWork) {
    TempDir folder;
    constexpr int creations = 200;
    // Read by the cleaner's thread while this one sets it, hence atomic.
    std::atomic<bool> done = false;
    std::thread cleaner([&] {
        while (!done) removeAbandonedTemporaries(folder.path(), ".json", std::chrono::seconds(0));
    });
    // Failures are counted rather than asserted in the loop: leaving the test early would destroy
    // a thread not yet joined, which ends the whole program.
    int failed = 0;
    for (int i = 0; i < creations; ++i) {
        if (PosixFiles().createFile((folder.path() / (std::to_string(i) + ".json")).string(), "{}")) ++failed;
    }
    // Has to come before the join, as the cleaner loops until it sees this and the join would wait
    // forever.
    done = true;
    cleaner.join();
    EXPECT_EQ(failed, 0);
    int made = 0;
    // Counts only files with the full contents, so a lost file or a half-written one makes the sum
    // fall short of 200.
    for (const auto& entry : fs::directory_iterator(folder.path())) made += readFile(entry.path()) == "{}";
    EXPECT_EQ(made, creations);
}

class ProfileCreationTest : public ::testing::Test {
protected:
    fs::path root() const { return home.path() / ".quillvesper"; }
    // Every name in the root, the data folder left out.
    std::vector<std::string> rootEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root()))
            if (entry.path().filename() != "data") names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to be comparable with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Not a mere look: loading the profiles also clears abandoned temporary files from the root,
    // and tests below call it for that. The name "default" is listed even though it has no file.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const auto& profile : store.loadAll()) names.push_back(profile.name);
        return names;
    }

    // Members are constructed in the order they are declared, and the store is built from the two
    // before it, so the order must stay.
    TempDir home;
    FakeHomeDirectory homeDirectory{home.str()};
    PosixFiles files;
    ProfileStore store{homeDirectory, files};
};

// A full disk leaves no profile file at all, so the name is free again once there is room.
TEST_F(ProfileCreationTest, AFullDiskLeavesNoProfileFile) {
    // The outcome comes back as text: empty for success, a "skip:" prefix where mounting is not
    // possible, anything else a failure.
    const std::string report = inChildWithOwnMounts([&]() -> std::string {
        if (::mount("tmpfs", home.path().c_str(), "tmpfs", 0, "size=64k") != 0) return "skip: cannot mount a tmpfs here";
        (void)store.root();
        // Fills the disk only after the store's root has been asked for, so that what runs out of
        // room is the creation of the profile.
        fillToTheLastByte(home.path() / "filler");
        try {
            store.create("work", std::nullopt, std::nullopt);
            return "the profile was created on a full disk";
        } catch (const fs::filesystem_error& error) {
            // Another error would mean that the creation failed for a reason this test is not
            // about, so it is reported as a failure.
            if (error.code() != std::errc::no_space_on_device) return std::string("another error: ") + error.what();
        }
        // Temporary files count as well: the root must hold nothing, not merely no file with the
        // profile's name.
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
    // Must precede the check below, which would take the reason for skipping as a failure.
    if (report.starts_with("skip:")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

TEST_F(ProfileCreationTest, AnExistingEntryIsNeverReplaced) {
    writeFile(root() / "work.json", "mine");
    // Made after the store's own check, as by another program at the same moment.
    EXPECT_EQ(files.createFile((root() / "work.json").string(), "theirs"), std::errc::file_exists);
    EXPECT_EQ(readFile(root() / "work.json"), "mine");
    // The refused creation must not leave its temporary file behind either.
    EXPECT_EQ(rootEntries(), std::vector<std::string>{"work.json"});
}

// A creator killed at any moment leaves either no file or a whole one, never an empty one.
TEST_F(ProfileCreationTest, ACreatorKilledAtAnyMomentLeavesNoEmptyProfileFile) {
    // The rounds are spread evenly by round % 3: fifty creators are killed after no report, fifty
    // after one and fifty after two.
    constexpr int rounds = 150;
    int reported = 0;
    for (int round = 0; round < rounds; ++round) {
        // The creator sends one byte after each finished creation, which lets the parent time the
        // kill by progress, not by the clock.
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t creator = ::fork();
        ASSERT_GE(creator, 0);
        if (creator == 0) {
            for (int n = 0;; ++n) {
                // Round and counter make each name new, as in r4-1 for the second file of round 4,
                // so no creation meets a name already taken. The loop has no end of its own; the
                // parent's signal stops it.
                store.create("r" + std::to_string(round) + "-" + std::to_string(n), std::nullopt, std::nullopt);
                (void)!::write(progress[1], "c", 1);
            }
        }
        ::close(progress[1]);
        // Killed while making its first, second or third file.
        for (int made = 0; made < round % 3; ++made) {
            char byte = 0;
            // Waits for the next finished file. The parent has closed its own writing end, so a
            // creator that died early gives 0 here instead of a wait without end.
            ASSERT_EQ(::read(progress[0], &byte, 1), 1) << "round " << round;
            ++reported;
        }
        ::kill(creator, SIGKILL);
        ::close(progress[0]);
        int status = 0;
        // Besides collecting the child, this makes sure it has stopped before the next round or
        // the count of files.
        ASSERT_EQ(::waitpid(creator, &status, 0), creator);
    }
    int profiles = 0;
    for (const auto& entry : fs::directory_iterator(root())) {
        // The extension starts at the last dot, so r4-1.json.tmp-AbC123 has .tmp-AbC123 and is
        // passed over.
        if (entry.path().extension() != ".json") continue;
        ++profiles;
        EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
    }
    // Not an exact match, since a creator may finish one more file between its last byte read here
    // and the signal.
    EXPECT_GE(profiles, reported);
    // The one more is "default", which is listed without a file.
    EXPECT_EQ(listed().size(), static_cast<std::size_t>(profiles) + 1);

    // What they left unfinished is never listed, and goes once left alone long enough.
    for (const auto& entry : fs::directory_iterator(root()))
        if (entry.path().filename().string().find(".json.tmp-") != std::string::npos) leftAlone(entry.path(), abandoned);
    // This listing also does the cleaning whose result is checked next, so it must come after the
    // files are aged and before the names are taken.
    EXPECT_EQ(listed().size(), static_cast<std::size_t>(profiles) + 1);
    const auto names = rootEntries();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return !n.ends_with(".json"); }), 0);
}

// The store lists no unfinished file, and removes one once its creator is gone, never while
// another creator still writes it.
TEST_F(ProfileCreationTest, AnUnfinishedProfileFileGoesOnceItsCreatorIsGone) {
    // Both files are given the same age below, which leaves the lock as the only difference
    // between them.
    writeFile(root() / "killed.json.tmp-Ab12Cd", "{ \"paths\": {");
    writeFile(root() / "working.json.tmp-Ef34Gh", "{ \"paths\": {");
    leftAlone(root() / "killed.json.tmp-Ab12Cd", abandoned);
    leftAlone(root() / "working.json.tmp-Ef34Gh", abandoned);
    {
        WriterAtWork writer(root() / "working.json.tmp-Ef34Gh");
        EXPECT_EQ(listed(), std::vector<std::string>{"default"});
        // Checked after the listing, which has removed the unlocked file and kept the locked one.
        EXPECT_EQ(rootEntries(), std::vector<std::string>{"working.json.tmp-Ef34Gh"});
    }
    // The writer's lock ended with the block above, so this second listing is free to remove the
    // file the first one spared.
    EXPECT_EQ(listed(), std::vector<std::string>{"default"});
    EXPECT_EQ(rootEntries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qv::test
