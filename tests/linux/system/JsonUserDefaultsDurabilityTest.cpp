// The defaults file against a writer killed at random moments and against a full disk.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "linux/system/JsonUserDefaults.h"
#include "tests/support/ChildWithOwnMounts.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Counts the leftovers beside the file: for defaults.json, a name such as defaults.json.tmp-AbC123
// counts and defaults.json itself does not.
int countTemporaries(const fs::path& file) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".tmp-")) ++count;
    return count;
}

// Each round forks a writer that rewrites the file without pause, waits for its first finished
// write and kills it up to 4 ms later. All rounds share one file, so each starts from what the
// last kill left.
TEST(JsonUserDefaultsDurabilityTest, AWriterKilledAtAnyMomentLeavesAReadableFile) {
    TempDir dir;
    const fs::path file = dir.path() / "defaults.json";
    JsonUserDefaults(file).set("Fixed", std::string("survives every crash"));

    // The fixed seed repeats the same delays on every run, though where in a write the kill lands
    // still depends on scheduling.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
    constexpr int kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Large entries make each write long enough to be interrupted part-way.
            JsonUserDefaults defaults(file);
            // Counting goes on from the value on disk: if round 0 left 1, the writer of round 1
            // stores at least 2. That is why the parent can expect round + 1 or more.
            const double start = defaults.number("Counter").value_or(0);
            for (int n = 1;; ++n) {
                defaults.set("Counter", start + n);
                if (n == 1) (void)!::write(started[1], "w", 1);  // one write is complete
                defaults.set("Padding", std::string(50000 + n % 977, static_cast<char>('a' + n % 26)));
            }
        }
        ::close(started[1]);
        char byte = 0;
        // Blocks until the first write is done. The parent has closed its own write end, so a
        // writer that dies early gives end of file, 0 bytes, and fails here instead of hanging.
        ASSERT_EQ(::read(started[0], &byte, 1), 1) << "round " << round << ": the writer never wrote";
        ::close(started[0]);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        // The writer's loop has no end, so any other status means it failed by itself before the
        // kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;

        const std::string contents = readFile(file);
        // With exceptions turned off, a parse error gives a discarded value, for which is_object()
        // is false.
        const auto document = nlohmann::json::parse(contents, nullptr, false);
        ASSERT_TRUE(document.is_object()) << "round " << round << ": the file does not parse:\n"
                                          << contents.substr(0, 200);
        // Must come before the temporaries are counted, since constructing it is what removes
        // them.
        JsonUserDefaults reread(file);
        ASSERT_EQ(reread.string("Fixed"), "survives every crash") << "round " << round;
        // Every round finished at least one write, and no finished write was lost.
        ASSERT_GE(reread.number("Counter").value_or(0), round + 1) << "round " << round;
        // The next start clears what a killed writer left behind.
        ASSERT_EQ(countTemporaries(file), 0) << "round " << round;
    }
}

TEST(JsonUserDefaultsDurabilityTest, AFullDiskKeepsTheOldFileAndTheChangeWaitsInMemory) {
    TempDir dir;
    // The body gives its verdict as text: empty for success, "skip:" when the mount is refused,
    // otherwise what went wrong.
    const std::string report = inChildWithOwnMounts([&]() -> std::string {
        const fs::path mountPoint = dir.path();
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "skip: cannot mount a tmpfs here";
        const fs::path file = mountPoint / "quillvesper" / "defaults.json";
        JsonUserDefaults defaults(file);
        defaults.set("A", std::string("before"));
        const std::string before = readFile(file);

        fillToTheLastByte(mountPoint / "filler");
        // Neither change can reach the disk now, so the checks below look at the file, at
        // leftovers and at memory in turn.
        defaults.set("A", std::string(20000, 'y'));
        defaults.set("B", true);
        if (readFile(file) != before) return "the file changed although the disk is full";
        if (countTemporaries(file) != 0) return "a temporary file was left on the full disk";
        // A new object knows only the disk, while defaults still holds its own changes; the two
        // are meant to differ here.
        if (JsonUserDefaults(file).string("A") != "before") return "the old value does not read back";
        if (defaults.string("A") != std::string(20000, 'y') || defaults.boolean("B") != true)
            return "the unwritten changes are not held in memory";

        // Once there is room again, the next change writes the earlier ones too.
        fs::remove(mountPoint / "filler");
        defaults.set("C", 3.0);
        JsonUserDefaults after(file);
        if (after.string("A") != std::string(20000, 'y') || after.boolean("B") != true || after.number("C") != 3.0)
            return "the changes made while the disk was full were not written later: " + readFile(file);
        ::umount(mountPoint.c_str());
        return "";
    });
    if (report.starts_with("skip:")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace qv::test
