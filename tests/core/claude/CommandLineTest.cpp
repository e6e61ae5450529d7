/*
 * Checks how the bytes of a process's argument area become a helper flag, a data directory and a
 * window system. Bytes are split at NULs and handed to identify together with the resolved
 * program, a question about locks and the real file system. Separate arguments can be read as they
 * stand. An area joined by spaces is ambiguous, so there the lock and the folders on disk decide
 * where a path ends, and the fixture's temporary folder supplies them.
 */
#include "core/claude/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/SystemFiles.h"
#include "tests/support/TempDir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Joined fixtures begin with exactly this path, while the separate ones begin with some other
// argument 0.
const std::string exe = "/usr/lib/claude-desktop/claude-desktop";
constexpr int self = 4242;

// One process's /proc/<pid>/cmdline bytes and what they must say. "@" in a fixture stands
// for the test's folder; "lock" names the data directory whose SingletonLock names the
// process (relative to the folder), empty for none.
struct Fixture {
    const char* what;
    // Fixtures with NULs inside need the s suffix: a string built from a plain literal would end
    // at the first NUL.
    std::string bytes;
    bool helper;
    // Absent and empty differ: nullopt means no directory is reported, as for every helper, even
    // one that names a directory, while "" means the option was given without a value.
    std::optional<std::string> userDataDir;
    std::string lock;
};

class CommandLineTest : public ::testing::Test {
protected:
    // Both "p" and "p --q" exist so that one text has two valid readings. "new one" must stay
    // missing, since its row tests a folder not made yet.
    void SetUp() override {
        // Existing folders, some with spaces and " --" in their names.
        for (const char* dir : {"My Work", "a --b", "p", "p --q", "a --type=b", "x"})
            fs::create_directories(temp.path() / dir);
    }

    // Each round searches from the beginning again, so the folder's own path must hold no "@".
    std::string expand(std::string text) const {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, temp.str());
        return text;
    }

    // Reads only the bytes and the lock of the fixture; the expected values are left to the
    // caller. The emptiness check matters: without it, an empty data directory would equal the
    // empty name of a fixture without a lock and count as locked.
    ProcessIdentity identify(const Fixture& fixture) const {
        const std::string locked = fixture.lock.empty() ? "" : temp.str() + "/" + fixture.lock;
        return CommandLine::identify(CommandLine::split(expand(fixture.bytes)), exe,
                                     [&](const std::string& dir) { return !locked.empty() && dir == locked; },
                                     systemFiles());
    }

    TempDir temp;
};

TEST_F(CommandLineTest, BothFormsOfTheArgumentArea) {
    // This tail must not make a joined area pass for separate arguments, though NULs are what ends
    // those.
    const std::string pad(40, '\0');  // what is left of a rewritten area that got shorter
    // In the joined rows " --" may start an option or belong to a folder's name. For
    // "--user-data-dir=@/p --q" both "@/p" and "@/p --q" exist: a lock in "p" picks the shorter,
    // and without a lock the longest existing folder wins. If no reading exists on disk, the value
    // ends at the next option, so "@/new one --no-first-run" gives "@/new one".
    const std::vector<Fixture> fixtures = {
        // As started: separate strings, argument 0 the path it was started by.
        {"separate, no data directory", "/usr/bin/claude-desktop\0"s, false, std::nullopt, ""},
        {"separate, spaces", "/usr/bin/claude-desktop\0--user-data-dir=/h/My Work/app\0"s, false, "/h/My Work/app", ""},
        {"separate, \" --\" in the value", "claude\0--user-data-dir=/h/a --b\0--no-sandbox\0"s, false, "/h/a --b", ""},
        {"separate, empty value", "claude\0--user-data-dir=\0"s, false, "", ""},
        {"separate, the first of two", "claude\0--user-data-dir=/one\0--user-data-dir=/two"s, false, "/one", ""},
        {"separate helper", "claude\0--type=renderer\0--user-data-dir=/d\0"s, true, std::nullopt, ""},
        {"separate, argument 0 says nothing", "/opt/--type=x/claude\0"s, false, std::nullopt, ""},
        // Rewritten: one string joined by spaces, beginning with the resolved program.
        {"joined, nothing after the program", exe + pad, false, std::nullopt, ""},
        {"joined, spaces in an existing folder", exe + " --user-data-dir=@/My Work --no-first-run about:blank" + pad,
         false, "@/My Work", ""},
        {"joined, \" --\" in an existing folder", exe + " --user-data-dir=@/a --b --no-first-run" + pad, false,
         "@/a --b", ""},
        {"joined, the lock decides over the longest folder", exe + " --user-data-dir=@/p --q" + pad, false, "@/p",
         "p"},
        {"joined, without lock the longest existing folder", exe + " --user-data-dir=@/p --q" + pad, false,
         "@/p --q", ""},
        {"joined, \"--type=\" inside the value", exe + " --user-data-dir=@/a --type=b --lang=en", false,
         "@/a --type=b", ""},
        {"joined, a folder not made yet ends at the next option",
         exe + " --user-data-dir=@/new one --no-first-run", false, "@/new one", ""},
        {"joined, empty value", exe + " --user-data-dir= --no-first-run" + pad, false, "", ""},
        {"joined helper naming the data directory too",
         exe + " --type=renderer --user-data-dir=@/x --lang=en-US --renderer-client-id=5" + pad, true, std::nullopt,
         "x"},
        {"joined helper, type after the directory", exe + " --user-data-dir=@/x --type=gpu-process", true,
         std::nullopt, "x"},
        {"a value that only looks like the option", exe + " --user-data-dirs=/d", false, std::nullopt, ""},
    };
    for (const Fixture& fixture : fixtures) {
        const ProcessIdentity identity = identify(fixture);
        EXPECT_EQ(identity.helper, fixture.helper) << fixture.what;
        // The expected path is expanded like the bytes were, and a missing one stays nullopt
        // rather than becoming "".
        const auto expected = fixture.userDataDir ? std::optional(expand(*fixture.userDataDir)) : std::nullopt;
        EXPECT_EQ(identity.userDataDir, expected) << fixture.what;
    }
}

// A repeated platform option counts by its last value, unlike the data directory, where the first
// counts. The hint is used only when no platform is given, even if it comes later.
TEST_F(CommandLineTest, TheWindowSystemAProcessWasToldToUse) {
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::string> platform;
    } fixtures[] = {
        {"separate, none", "claude\0--user-data-dir=/d\0"s, std::nullopt},
        {"separate, the last of two wins", "claude\0--ozone-platform=wayland\0--ozone-platform=x11\0"s, "x11"},
        {"separate, the platform over the hint", "claude\0--ozone-platform=x11\0--ozone-platform-hint=wayland"s,
         "x11"},
        {"separate, only a hint", "claude\0--ozone-platform-hint=auto\0"s, "auto"},
        {"joined, after the data directory", exe + " --user-data-dir=@/My Work --ozone-platform=x11 --lang=en", "x11"},
        {"joined, inside the data directory's value is a path", exe + " --user-data-dir=@/a --ozone-platform=x11",
         std::nullopt},
        {"joined, last in the area", exe + " --ozone-platform=wayland", "wayland"},
    };
    // Must exist before the loop: it makes the whole text after "=" an existing folder, so the
    // option inside it is part of the path and names no platform.
    fs::create_directories(temp.path() / "a --ozone-platform=x11");
    // Only the bytes matter here; the helper flag, directory and lock are fillers to reuse the
    // fixture type.
    for (const auto& fixture : fixtures)
        EXPECT_EQ(identify({fixture.what, fixture.bytes, false, std::nullopt, ""}).ozonePlatform, fixture.platform)
            << fixture.what;
}

TEST_F(CommandLineTest, AnOverLongJoinedAreaIsReadWhole) {
    std::string area = exe + " --user-data-dir=" + temp.str() + "/My Work";
    // Adds 20000 spaces, each of which could be the end of the directory's value.
    for (int i = 0; i < 20000; ++i) area += " --flag-" + std::to_string(i);
    int lockLooks = 0;
    // The lock question always answers no, so no match can end the search early and keep the count
    // low.
    const auto identity = CommandLine::identify(
        CommandLine::split(area), exe,
        [&](const std::string&) {
            ++lockLooks;
            return false;
        },
        systemFiles());
    EXPECT_FALSE(identity.helper);
    EXPECT_EQ(identity.userDataDir, temp.str() + "/My Work");
    EXPECT_LE(lockLooks, 256) << "every space of a long area was looked at on disk";

    // A helper's long area is settled without a single look.
    lockLooks = 0;
    const auto countLooks = [&](const std::string&) {
        ++lockLooks;
        return false;
    };
    // The program is cut off the front of the area and put back before the type, giving one joined
    // argument with "--type=utility" ahead of the data directory.
    EXPECT_TRUE(CommandLine::identify({exe + " --type=utility" + area.substr(exe.size())}, exe, countLooks, systemFiles())
                    .helper);
    EXPECT_EQ(lockLooks, 0);
}

// A NUL ends an argument rather than standing between two, so the last NUL in "a\0\0b\0" adds no
// fourth, empty argument, while the one in the middle is kept.
TEST_F(CommandLineTest, SplitKeepsEmptyArgumentsAndAnUnterminatedLastOne) {
    EXPECT_EQ(CommandLine::split("a\0\0b\0"s), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(CommandLine::split("a\0b"s), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(CommandLine::split("").empty());
}

}  // namespace
}  // namespace qv::test
