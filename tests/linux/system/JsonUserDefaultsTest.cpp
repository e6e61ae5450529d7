/*
 * Stores settings through JsonUserDefaults, reads them back with a fresh instance and looks at the
 * files left in the folder. The constructor reads the file, narrows the folder's permissions,
 * clears its own leftover temporary files and moves unusable contents aside. set() takes in what
 * the file holds by then, adds its value and puts a new file in place; when saving fails, the
 * value still reads back from memory. File, folder mode and capture of standard error must
 * therefore be ready before an instance is made.
 */
#include "linux/system/JsonUserDefaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/CapturedLog.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

class JsonUserDefaultsTest : public ::testing::Test {
protected:
    fs::path file() const { return dir.path() / "quillvesper" / "defaults.json"; }

    // Directory iteration has no fixed order, hence the sort. It puts defaults.json before the
    // longer names that begin with it, so with two files files[1] is the one kept aside. The
    // folder must exist, or the iterator throws.
    std::vector<std::string> filesInConfigDir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file().parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void writeRaw(const std::string& contents) const {
        // The folder as the agent makes it: the user's alone.
        fs::create_directories(file().parent_path());
        // The mode of a new folder depends on the umask. Left readable by others, it would make
        // the constructor print a warning and upset the tests that count lines on standard error.
        fs::permissions(file().parent_path(), fs::perms::owner_all);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // an instance opens the file.
        std::ofstream(file(), std::ios::binary) << contents;
    }
    static std::string readRaw(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }

    TempDir dir;
};

TEST_F(JsonUserDefaultsTest, EveryTypeRoundTripsThroughTheFile) {
    {
        JsonUserDefaults defaults(file());
        // The quote and the newline have to be escaped in JSON, while the bytes beyond ASCII must
        // come back as the same UTF-8.
        defaults.set("ClaudeAppPath", std::string("/Apps/Cla\"ude\xC3\xA9.app\n"));
        defaults.set("WindowOverlayInsetX.work", 12.5);
        defaults.set("Negative", -0.25);
        // JSON has no number for infinity, and nlohmann::json writes one as null, so this value
        // needs a form of its own in the file to come back.
        defaults.set("Infinite", HUGE_VAL);
        defaults.set("AutomaticUpdateCheckEnabled", false);
        // A fraction of 0.125 is exact in binary, so the comparison after reading needs no
        // tolerance.
        defaults.set("LastUpdateCheckDate", Date{1714564800.125});
        defaults.set("WindowOverlayCorner.a b:c/\xE2\x80\xA8", std::string("topRight"));
    }
    JsonUserDefaults reread(file());
    EXPECT_EQ(reread.string("ClaudeAppPath"), "/Apps/Cla\"ude\xC3\xA9.app\n");
    EXPECT_EQ(reread.number("WindowOverlayInsetX.work"), 12.5);
    EXPECT_EQ(reread.number("Negative"), -0.25);
    EXPECT_EQ(reread.number("Infinite"), HUGE_VAL);
    EXPECT_EQ(reread.boolean("AutomaticUpdateCheckEnabled"), false);
    EXPECT_EQ(reread.date("LastUpdateCheckDate"), Date{1714564800.125});
    EXPECT_EQ(reread.string("WindowOverlayCorner.a b:c/\xE2\x80\xA8"), "topRight");
    EXPECT_EQ(reread.object("Missing"), std::nullopt);
}

TEST_F(JsonUserDefaultsTest, AWronglyTypedValueReadsBackAsItsOwnType) {
    {
        JsonUserDefaults defaults(file());
        defaults.set("WindowOverlayInsetX.work", std::string("12"));
        // The same number as a date would hold, stored as a number. The entry keeps its type in
        // the file, so date() gives nullopt after reading while object() still gives the number:
        // getters do not convert.
        defaults.set("LastUpdateCheckDate", 1714564800.0);  // a number, not a date
        defaults.set("Flag", 1.0);
    }
    JsonUserDefaults reread(file());
    EXPECT_EQ(reread.number("WindowOverlayInsetX.work"), std::nullopt);
    EXPECT_EQ(reread.object("WindowOverlayInsetX.work"), DefaultsValue(std::string("12")));
    EXPECT_EQ(reread.date("LastUpdateCheckDate"), std::nullopt);
    EXPECT_EQ(reread.object("LastUpdateCheckDate"), DefaultsValue(1714564800.0));
    EXPECT_EQ(reread.boolean("Flag"), std::nullopt);
    EXPECT_EQ(reread.object("Flag"), DefaultsValue(1.0));
}

TEST_F(JsonUserDefaultsTest, NotANumberStillReadsBack) {
    JsonUserDefaults(file()).set("Odd", std::nan(""));
    const auto value = JsonUserDefaults(file()).number("Odd");
    ASSERT_TRUE(value.has_value());
    // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct value.
    EXPECT_TRUE(std::isnan(*value));
}

TEST_F(JsonUserDefaultsTest, ReplacesTheFileAtomicallyAndLeavesNoTemporaryFile) {
    JsonUserDefaults defaults(file());
    defaults.set("A", std::string("first"));
    EXPECT_THAT(filesInConfigDir(), ElementsAre("defaults.json"));

    // A second name for the old file keeps its contents: the change went to a new file.
    const fs::path before = dir.path() / "before.json";
    // Both names now lead to the same file. Writing in place would change the contents under
    // either name; a new file renamed over defaults.json leaves before.json with the old ones.
    fs::create_hard_link(file(), before);
    const std::string old = readRaw(before);
    defaults.set("A", std::string("second"));
    EXPECT_EQ(readRaw(before), old);
    EXPECT_NE(readRaw(file()), old);
    EXPECT_THAT(filesInConfigDir(), ElementsAre("defaults.json"));
    EXPECT_EQ(nlohmann::json::parse(readRaw(file()))["A"]["value"], "second");
}

TEST_F(JsonUserDefaultsTest, MissingFileReadsEmptyAndIsCreatedWithItsDirectoriesOnFirstChange) {
    // With this umask a folder made with the usual mode 777 would end up as 755, so finding 700
    // below shows that the mode was set on purpose.
    const ScopedUmask usual(022);
    JsonUserDefaults defaults(file());
    EXPECT_EQ(defaults.object("A"), std::nullopt);
    EXPECT_FALSE(fs::exists(file().parent_path()));
    defaults.set("A", true);
    EXPECT_TRUE(fs::is_regular_file(file()));
    EXPECT_EQ(fs::status(file().parent_path()).permissions(), fs::perms::owner_all) << "the folder is not the user's alone";
}

TEST_F(JsonUserDefaultsTest, ASettingsFolderReadableByOthersIsNarrowedOnceAndSaidSo) {
    writeRaw(R"({})");
    fs::permissions(file().parent_path(), fs::perms(0755));
    // The first instance finds mode 755, narrows it to 700 and says so; the second finds 700 and
    // says nothing. Comparing with first fails on a missing warning in round one and on a repeated
    // one in round two.
    for (const bool first : {true, false}) {
        ::testing::internal::CaptureStderr();
        JsonUserDefaults defaults(file());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(fs::status(file().parent_path()).permissions(), fs::perms::owner_all);
        EXPECT_EQ(said.find(file().parent_path().string() + " could be read by other users (mode 755)") !=
                      std::string::npos,
                  first)
            << said;
    }
}

// One unusable file: contents is written byte for byte, and label becomes part of the test's name.
struct CorruptCase {
    const char* label;
    const char* contents;
};

class JsonUserDefaultsCorruptTest : public JsonUserDefaultsTest,
                                    public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(JsonUserDefaultsCorruptTest, ReadsEmptyKeepsTheFileAsideAndCarriesOn) {
    writeRaw(GetParam().contents);
    ::testing::internal::CaptureStderr();
    JsonUserDefaults defaults(file());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(defaults.object("A"), std::nullopt);
    // One line on standard error names the file and where it went.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_THAT(said, ::testing::HasSubstr(file().string() + ".corrupt-")) << said;

    auto files = filesInConfigDir();
    // One file and not two: the bad one was moved, not copied, and reading alone does not make a
    // new defaults.json.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_THAT(files[0], StartsWith("defaults.json.corrupt-"));
    const fs::path aside = file().parent_path() / files[0];
    EXPECT_EQ(readRaw(aside), GetParam().contents);

    defaults.set("A", std::string("fresh"));
    EXPECT_EQ(JsonUserDefaults(file()).string("A"), "fresh");
    EXPECT_EQ(readRaw(aside), GetParam().contents);
}

// The binary case splits its literal after \x7f because a hex escape takes in the hex digits that
// follow it, and would swallow the E of ELF.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonUserDefaultsCorruptTest,
    ::testing::Values(CorruptCase{"not JSON", "{\"A\": {\"type\": \"text\", \"val"}, CorruptCase{"empty", ""},
                      CorruptCase{"not an object", "[1, 2]"}, CorruptCase{"binary", "\x7f""ELF\x01\x02"}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in these names, so "not JSON" becomes
        // not_JSON.
        std::string name = info.param.label;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST_F(JsonUserDefaultsTest, AnEntryThatDoesNotDecodeReadsAsAbsentAndTheOthersAreKept) {
    // Bad entries of every kind between good ones: no type, an unknown type, a value of the wrong
    // kind for its type, a bare value.
    const std::string contents = R"({
      "A": {"type": "text", "value": "kept"},
      "NoType": {"value": true},
      "Colour": {"type": "colour", "value": "red"},
      "B": {"type": "bool", "value": false},
      "WrongKind": {"type": "bool", "value": "yes"},
      "Bare": 3,
      "C": {"type": "date", "value": 1714564800}
    })";
    writeRaw(contents);
    ::testing::internal::CaptureStderr();
    {
        JsonUserDefaults defaults(file());
        // A bad entry does not make the file corrupt: nothing is printed and nothing is moved
        // aside, unlike the cases where the whole document is unusable.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_THAT(filesInConfigDir(), ElementsAre("defaults.json"));
        EXPECT_EQ(defaults.string("A"), "kept");
        EXPECT_EQ(defaults.boolean("B"), false);
        EXPECT_EQ(defaults.date("C"), Date{1714564800});
        for (const char* bad : {"NoType", "Colour", "WrongKind", "Bare"})
            EXPECT_EQ(defaults.object(bad), std::nullopt) << bad;
        // An unrelated change is enough to rewrite the whole file, which is when entries that were
        // not understood could get lost.
        defaults.set("D", 2.0);
    }
    // The next write keeps the entries it could not read, exactly as they were.
    const auto written = nlohmann::json::parse(readRaw(file()));
    const auto original = nlohmann::json::parse(contents);
    for (const char* bad : {"NoType", "Colour", "WrongKind", "Bare"}) EXPECT_EQ(written[bad], original[bad]) << bad;
    EXPECT_EQ(JsonUserDefaults(file()).string("A"), "kept");
    EXPECT_EQ(JsonUserDefaults(file()).number("D"), 2.0);
}

TEST_F(JsonUserDefaultsTest, AHandEditMadeDuringARunSurvivesTheNextWrite) {
    JsonUserDefaults defaults(file());
    defaults.set("Mine", std::string("first"));
    defaults.set("Edited", std::string("by the agent"));

    // Someone edits the file while the agent runs: changes one entry, adds one, removes one.
    auto document = nlohmann::json::parse(readRaw(file()));
    document["Edited"] = {{"type", "text"}, {"value", "by hand"}};
    document["Added"] = {{"type", "bool"}, {"value", true}};
    document.erase("Mine");
    writeRaw(document.dump());

    // The write has to start from the file as it is now, not from what was read at the start.
    // Otherwise Edited would go back to the agent's value, Added would vanish and Mine would
    // return.
    defaults.set("Later", 1.5);
    JsonUserDefaults reread(file());
    EXPECT_EQ(reread.string("Edited"), "by hand");
    EXPECT_EQ(reread.boolean("Added"), true);
    EXPECT_EQ(reread.object("Mine"), std::nullopt);
    EXPECT_EQ(reread.number("Later"), 1.5);
    // The running agent reads what it wrote.
    EXPECT_EQ(defaults.string("Edited"), "by hand");
}

TEST_F(JsonUserDefaultsTest, AFileBrokenByHandDuringARunIsKeptAsideAtTheNextWrite) {
    JsonUserDefaults defaults(file());
    defaults.set("A", std::string("kept"));
    writeRaw("{ half an edit");
    // The file cannot be merged this time, so the values in memory are written instead: A survives
    // although the broken text no longer holds it, and that text is moved aside first.
    defaults.set("B", true);
    auto files = filesInConfigDir();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(readRaw(file().parent_path() / files[1]), "{ half an edit");
    JsonUserDefaults reread(file());
    EXPECT_EQ(reread.string("A"), "kept");
    EXPECT_EQ(reread.boolean("B"), true);
}

TEST_F(JsonUserDefaultsTest, TemporaryFilesLeftByAKilledWriterAreRemovedAtTheNextStart) {
    writeRaw(R"({"A": {"type": "bool", "value": true}})");
    std::ofstream(file().string() + ".tmp-AbC123") << "{ partial";
    // Same ending but another beginning. Cleaning up must go by the full prefix
    // defaults.json.tmp-, or it would delete files of other programs in the folder.
    std::ofstream(file().parent_path() / "other.tmp-AbC123") << "not ours";
    JsonUserDefaults defaults(file());
    EXPECT_EQ(defaults.boolean("A"), true);
    EXPECT_THAT(filesInConfigDir(), ElementsAre("defaults.json", "other.tmp-AbC123"));
}

TEST_F(JsonUserDefaultsTest, TwoCorruptFilesInARowAreBothKept) {
    writeRaw("first bad");
    // Built for what its constructor does and destroyed at once. The braces matter: with round
    // brackets this statement would declare a function named file.
    JsonUserDefaults{file()};
    writeRaw("second bad");
    JsonUserDefaults{file()};
    auto files = filesInConfigDir();
    // The second file must get a name of its own even when both are set aside within moments, or
    // it would replace the first.
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> contents{readRaw(file().parent_path() / files[0]),
                                      readRaw(file().parent_path() / files[1])};
    EXPECT_THAT(contents, ::testing::UnorderedElementsAre("first bad", "second bad"));
}

TEST_F(JsonUserDefaultsTest, UnreadableFileIsKeptAside) {
    // Makes defaults.json itself a directory. It has to be moved away with its contents, as a
    // regular file cannot be renamed over a directory.
    fs::create_directories(file() / "inside");  // a directory cannot be read as a file
    JsonUserDefaults defaults(file());
    EXPECT_EQ(defaults.object("A"), std::nullopt);
    defaults.set("A", 1.0);
    EXPECT_TRUE(fs::is_regular_file(file()));
    auto files = filesInConfigDir();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(fs::is_directory(file().parent_path() / files[1] / "inside")) << files[1];
}

// make puts the odd file at the path it is given; reason is the text expected right after that
// path in the message.
struct HostileCase {
    const char* label;
    std::function<void(const fs::path&)> make;
    const char* reason;
};

// What could hang or flood the reader is set aside without being read: the constructor returns,
// says why on one line, and the next change writes a fresh file.
TEST_F(JsonUserDefaultsTest, HostileFilesAreSetAsideUnread) {
    const std::vector<HostileCase> cases{
        {"a FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is not a regular file"},
        {"a valid file past 1 MiB",
         [](const fs::path& p) {
             // Trailing spaces are valid JSON, so this would parse and A would read as true. Size
             // alone is the ground for refusing it: 1048576 spaces plus the object before them.
             std::ofstream(p) << R"({"A": {"type": "bool", "value": true}})" << std::string(1024 * 1024, ' ');
         },
         "is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        TempDir here;
        // A settings folder as the agent makes it, so that only the file is spoken of.
        fs::permissions(here.path(), fs::perms::owner_all);
        const fs::path path = here.path() / "defaults.json";
        c.make(path);
        ::testing::internal::CaptureStderr();
        // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so a
        // constructor that read them plainly would not return here.
        JsonUserDefaults defaults(path);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(defaults.object("A"), std::nullopt) << c.label;
        EXPECT_THAT(said, ::testing::HasSubstr(path.string() + " " + c.reason)) << c.label << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.label << ": " << said;
        defaults.set("A", std::string("fresh"));
        // symlink_status looks at the path itself. status would follow a link, and could not show
        // that the link was replaced and not written through.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.label;
        EXPECT_EQ(JsonUserDefaults(path).string("A"), "fresh") << c.label;
    }
}

// A file that cannot be read may still be the user's settings: it is said to be unreadable and
// left where it is, untouched, and nothing overwrites it.
TEST_F(JsonUserDefaultsTest, AFileWithoutReadPermissionIsLeftInPlace) {
    const std::string original = R"({"A": {"type": "bool", "value": true}})";
    writeRaw(original);
    fs::permissions(file(), fs::perms::none);
    // Anyone may change the folder, so only the missing read right on the file stands in the way.
    fs::permissions(file().parent_path(), fs::perms::all);
    // The block runs in a child process, so giving up root and exiting leave the test itself
    // untouched. The group is changed first, since after setuid the right to do so is gone. Exit
    // code 2 means the user could not be changed, 1 that a value was wrong, and 0 that A was
    // absent while B read back from memory.
    EXPECT_EXIT(
        {
            // Root reads every file: the reader becomes an ordinary user.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
            JsonUserDefaults defaults(file());
            defaults.set("B", 1.0);
            std::_Exit(defaults.object("A") == std::nullopt && defaults.number("B") == 1.0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), file().string() + " cannot be read \\(Permission denied\\); settings will not be saved");
    // No temporary file and no copy kept aside: the refused file is the sole entry, under its old
    // name.
    EXPECT_EQ(filesInConfigDir(), std::vector<std::string>{"defaults.json"});
    fs::permissions(file(), fs::perms::owner_read);
    EXPECT_EQ(readRaw(file()), original);
}

TEST_F(JsonUserDefaultsTest, AFileThatCannotBeWrittenKeepsTheValuesInMemory) {
    std::ofstream(dir.path() / "plain") << "a file where a directory should be";
    // The parent of this path is a regular file, so neither the folder nor the settings file can
    // be made there, whoever runs the test.
    JsonUserDefaults defaults(dir.path() / "plain" / "defaults.json");
    EXPECT_NO_THROW(defaults.set("A", std::string("kept")));
    EXPECT_EQ(defaults.string("A"), "kept");
}

TEST_F(JsonUserDefaultsTest, SettingsThatCannotBeSavedAreAWarning) {
    // Read as missing, and nobody, not even root, can create a file there.
    const std::string unwritable = "/proc/self/quillvesper-defaults.json";
    JsonUserDefaults defaults(unwritable);
    // Started after the constructor, so the single line expected below comes from the failed save.
    CapturedLog log;
    defaults.set("A", std::string("kept"));
    EXPECT_EQ(defaults.string("A"), "kept");
    // Shown without any logging rule.
    ASSERT_EQ(CapturedLog::lines().size(), 1) << CapturedLog::lines().join('\n').toStdString();
    EXPECT_THAT(CapturedLog::lines().front().toStdString(),
                StartsWith("quillvesper.system: cannot save the settings to " + unwritable + ": "));
}

TEST(JsonUserDefaultsPathTest, LivesInTheUsersConfigurationDirectory) {
    FakeHomeDirectory home("/home/u");
    EXPECT_EQ(JsonUserDefaults::defaultPath(home), "/home/u/.config/quillvesper/defaults.json");
    // A configuration directory that is set replaces the home folder's .config; the quillvesper
    // folder and the file name are appended in both cases.
    home.configHomePath = "/xdg/config";
    EXPECT_EQ(JsonUserDefaults::defaultPath(home), "/xdg/config/quillvesper/defaults.json");
}

}  // namespace
}  // namespace qv::test
