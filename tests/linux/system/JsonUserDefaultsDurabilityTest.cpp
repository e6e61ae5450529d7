// The defaults file against a writer killed at random moments and against a full disk.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "linux/system/JsonUserDefaults.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

int countTemporaries(const fs::path& file) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".tmp-")) ++count;
    return count;
}

TEST(JsonUserDefaultsDurabilityTest, AWriterKilledAtAnyMomentLeavesAReadableFile) {
    TempDir dir;
    const fs::path file = dir.path() / "defaults.json";
    JsonUserDefaults(file).set("Fixed", std::string("survives every crash"));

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
            const double start = defaults.number("Counter").value_or(0);
            for (int n = 1;; ++n) {
                defaults.set("Counter", start + n);
                if (n == 1) (void)!::write(started[1], "w", 1);  // one write is complete
                defaults.set("Padding", std::string(50000 + n % 977, static_cast<char>('a' + n % 26)));
            }
        }
        ::close(started[1]);
        char byte = 0;
        ASSERT_EQ(::read(started[0], &byte, 1), 1) << "round " << round << ": the writer never wrote";
        ::close(started[0]);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;

        const std::string contents = readFile(file);
        const auto document = nlohmann::json::parse(contents, nullptr, false);
        ASSERT_TRUE(document.is_object()) << "round " << round << ": the file does not parse:\n"
                                          << contents.substr(0, 200);
        JsonUserDefaults reread(file);
        ASSERT_EQ(reread.string("Fixed"), "survives every crash") << "round " << round;
        // Every round finished at least one write, and no finished write was lost.
        ASSERT_GE(reread.number("Counter").value_or(0), round + 1) << "round " << round;
        // The next start clears what a killed writer left behind.
        ASSERT_EQ(countTemporaries(file), 0) << "round " << round;
    }
}

// Runs `body` in a child process with a private mount namespace, where it may mount a small
// tmpfs. Returns what the child reports: "" when all went well, "skip: ..." when the namespace or
// mount is not available, else the failure.
std::string inChildWithOwnMounts(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string report;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            report = "skip: no private mount namespace (neither root nor user namespaces)";
        } else {
            // In a new user namespace, map ourselves to root so that mount is allowed.
            if (uid != 0 || ::geteuid() != 0) {
                std::ofstream("/proc/self/setgroups") << "deny";
                std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
                std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                report = "skip: cannot make mounts private";
            else
                report = body();
        }
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child died: " + report;
    return report;
}

TEST(JsonUserDefaultsDurabilityTest, AFullDiskKeepsTheOldFileAndTheChangeWaitsInMemory) {
    TempDir dir;
    const std::string report = inChildWithOwnMounts([&]() -> std::string {
        const fs::path mountPoint = dir.path();
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "skip: cannot mount a tmpfs here";
        const fs::path file = mountPoint / "quillvesper" / "defaults.json";
        JsonUserDefaults defaults(file);
        defaults.set("A", std::string("before"));
        const std::string before = readFile(file);

        // Fill the disk to the last byte.
        {
            const int filler = ::open((mountPoint / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(4096, 'f');
            while (::write(filler, block.data(), block.size()) > 0) {
            }
            const char one = 'f';
            while (::write(filler, &one, 1) > 0) {
            }
            ::close(filler);
        }
        defaults.set("A", std::string(20000, 'y'));
        defaults.set("B", true);
        if (readFile(file) != before) return "the file changed although the disk is full";
        if (countTemporaries(file) != 0) return "a temporary file was left on the full disk";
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
