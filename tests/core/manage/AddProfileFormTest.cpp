/*
 * Checks the form logic for adding a profile in two layers. The static helpers for placeholders,
 * trimming and building a request are compared with literal results and need no store. The fixture
 * tests then pass a request to create() with a ProfileStore whose home is a temporary directory.
 * They read the outcome from the returned optional, where no value means success and a string is
 * the text to show, and from the store itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/manage/AddProfileForm.h"
#include "core/profiles/ProfileStore.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/SystemFiles.h"
#include "tests/support/TempDir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

TEST(AddProfileFormTest, PlaceholdersFollowTheTypedName) {
    EXPECT_EQ(AddProfileForm::codePlaceholder("work"), "~/.quillvesper/data/work/code");
    EXPECT_EQ(AddProfileForm::appPlaceholder("work"), "~/.quillvesper/data/work/app");
    EXPECT_EQ(AddProfileForm::codePlaceholder(""), "~/.quillvesper/data/<name>/code");
    EXPECT_EQ(AddProfileForm::appPlaceholder(""), "~/.quillvesper/data/<name>/app");
    // The name as typed, spaces and all.
    EXPECT_EQ(AddProfileForm::codePlaceholder(" w "), "~/.quillvesper/data/ w /code");
}

TEST(AddProfileFormTest, TrimsWhiteSpaceAndLineBreaksFromBothEnds) {
    // U+00A0, U+3000, U+2028 and U+2029 take two or three bytes each in UTF-8, so a trim that
    // tests single bytes would miss them.
    const std::pair<std::string, std::string> cases[] = {
        {"  work  ", "work"},         {"\twork\n", "work"},   {"\r\n", ""},     {"a b", "a b"},
        {"\u00A0work\u3000", "work"}, {"\u2028x\u2029", "x"}, {"wörk", "wörk"}, {"", ""},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(AddProfileForm::trimmed(typed), expected) << typed;
}

TEST(AddProfileFormTest, EmptyDirectoriesStandForTheDefaults) {
    // Trimming comes before the test for emptiness: two spaces become an empty string and then
    // nullopt, just as an empty field does.
    EXPECT_EQ(AddProfileForm::request(" work ", "  ", ""),
              (AddProfileForm::Request{"work", std::nullopt, std::nullopt}));
    // An empty name stays an empty string, so refusing it is left to the store, and "~/c" is
    // passed on unexpanded.
    EXPECT_EQ(AddProfileForm::request("", " ~/c ", "/a\n"), (AddProfileForm::Request{"", "~/c", "/a"}));
}

class AddProfileFormCreateTest : public ::testing::Test {
protected:
    // Members are initialised in this order: the home needs the directory's path and the store
    // needs the home.
    TempDir temp;
    FakeHomeDirectory home{temp.str()};
    ProfileStore store{home, systemFiles()};
};

TEST_F(AddProfileFormCreateTest, ReportsTheStoresMessage) {
    EXPECT_EQ(AddProfileForm::create(store, AddProfileForm::request("", "", "")), "Name is required.");
    EXPECT_EQ(AddProfileForm::create(store, AddProfileForm::request("default", "", "")),
              "\"default\" is reserved for the real, untouched Claude install.");
    // The one entry is the built-in profile, so neither refused request added anything.
    EXPECT_EQ(store.loadAll().size(), 1u);
}

TEST_F(AddProfileFormCreateTest, ReportsAPlatformErrorByItsOwnText) {
    // A file where the profile's directory should be: the store's file-system error comes through.
    std::ofstream(temp.path() / "blocker") << "x";
    const auto message =
        AddProfileForm::create(store, AddProfileForm::request("work", temp.str() + "/blocker/code", ""));
    ASSERT_TRUE(message);
    // Only the file's name is looked for, as the wording of file-system errors differs between
    // standard libraries.
    EXPECT_NE(message->find("blocker"), std::string::npos) << *message;
}

TEST_F(AddProfileFormCreateTest, CreatesTheTrimmedNameWithDefaultDirectories) {
    EXPECT_EQ(AddProfileForm::create(store, AddProfileForm::request("  work ", " ", "")), std::nullopt);
    const auto profiles = store.loadAll();
    // The built-in profile comes first, so the new one is at index 1; the assertion guards that
    // access.
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].name, "work");
    EXPECT_EQ(profiles[1].codeDir, temp.str() + "/.quillvesper/data/work/code");
    EXPECT_TRUE(fs::is_directory(profiles[1].appDir));
}

}  // namespace
}  // namespace qv::test
