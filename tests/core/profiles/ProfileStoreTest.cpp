#include "core/profiles/ProfileStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/profiles/ProfileError.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/SystemFiles.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProfileStoreTest : public ::testing::Test {
protected:
    std::string homePath() const { return home.str(); }
    std::string rootPath() const { return home.str() + "/.quillvesper"; }

    void writeFile(const fs::path& path, const std::string& contents) {
        fs::create_directories(path.parent_path());
        // The root as the agent makes it, so that its first use has nothing to narrow.
        if (fs::is_directory(rootPath())) fs::permissions(rootPath(), fs::perms::owner_all);
        std::ofstream(path, std::ios::binary) << contents;
    }
    void writeProfile(const std::string& fileName, const std::string& code, const std::string& desktop) {
        writeFile(fs::path(rootPath()) / fileName,
                  R"({"paths":{"code":")" + code + R"(","desktop":")" + desktop + R"("}})");
    }
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& profile : store.loadAll()) result.push_back(profile.name);
        return result;
    }

    // The order of these three matters: members are initialised from top to bottom, homeDirectory
    // needs the path of home, and store needs homeDirectory. Destruction runs the other way round.
    TempDir home;
    FakeHomeDirectory homeDirectory{home.str()};
    ProfileStore store{homeDirectory, systemFiles()};
};

// Runs `action`, which must throw a ProfileError of `kind` with exactly `message`.
void expectProfileError(const std::function<void()>& action, ProfileError::Kind kind,
                        const std::string& message) {
    // Only ProfileError is caught. Any other exception leaves this function and fails the calling
    // test.
    try {
        action();
        ADD_FAILURE() << "no error; expected: " << message;
    } catch (const ProfileError& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(error.errorDescription(), message);
    }
}

// --- the root, the built-in profile and loading ---

unsigned modeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(ProfileStoreTest, TheRootAndAProfilesDefaultFoldersAreTheUsersAlone) {
    const ScopedUmask usual(022);
    const ResolvedProfile work = store.create("work", std::nullopt, std::nullopt);
    for (const std::string& folder : {rootPath(), rootPath() + "/data", rootPath() + "/data/work", work.codeDir, work.appDir})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
}

TEST_F(ProfileStoreTest, FoldersGivenForAProfileAreMadeTheUsersAloneWhenMissingAndLeftAsTheyAreOtherwise) {
    const ScopedUmask usual(022);
    const fs::path shared = fs::path(homePath()) / "shared";
    fs::create_directories(shared / "code");
    fs::permissions(shared / "code", fs::perms(0755));
    const ResolvedProfile work = store.create("work", (shared / "code").string(), (shared / "new/app").string());
    EXPECT_EQ(modeOf(shared / "code"), 0755u) << "a folder of the user's choosing was changed";
    EXPECT_EQ(modeOf(shared / "new"), 0700u);
    EXPECT_EQ(modeOf(work.appDir), 0700u);
}

TEST_F(ProfileStoreTest, ARootMadeReadableByOthersBeforeIsNarrowedAtFirstUse) {
    fs::create_directories(rootPath() + "/data");
    fs::permissions(rootPath(), fs::perms(0755));
    fs::permissions(rootPath() + "/data", fs::perms(0755));
    ::testing::internal::CaptureStderr();
    store.loadAll();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(modeOf(rootPath()), 0700u);
    EXPECT_EQ(modeOf(rootPath() + "/data"), 0700u);
    EXPECT_NE(said.find(rootPath() + " could be read by other users (mode 755)"), std::string::npos) << said;
    EXPECT_NE(said.find(rootPath() + "/data could be read by other users"), std::string::npos) << said;
}

TEST_F(ProfileStoreTest, EmptyRootYieldsOnlyTheBuiltInProfile) {
    EXPECT_THAT(store.loadAll(),
                ElementsAre(ResolvedProfile{"default", homePath() + "/.claude",
                                            homePath() + "/.config/Claude"}));
    EXPECT_EQ(store.root(), rootPath());
    EXPECT_TRUE(fs::is_directory(rootPath()));  // created on first use
}

TEST_F(ProfileStoreTest, TheBuiltInProfilesDesktopDirectoryFollowsTheConfigurationDirectory) {
    // The path is changed before a new store is built, so the test does not depend on when a store
    // reads it. Only the desktop directory moves; the code directory stays below the home.
    homeDirectory.configHomePath = "/xdg/config";
    ProfileStore elsewhere{homeDirectory, systemFiles()};
    EXPECT_EQ(elsewhere.defaultProfile(), (ResolvedProfile{"default", homePath() + "/.claude", "/xdg/config/Claude"}));
}

TEST_F(ProfileStoreTest, RootThatCannotBeListedYieldsOnlyTheBuiltInProfile) {
    // A plain file occupies the root's path, so it can be neither created as a directory nor
    // listed; loading must still succeed.
    writeFile(rootPath(), "a file where the root should be");
    EXPECT_THAT(store.loadAll(), ElementsAre(store.defaultProfile()));
}

TEST_F(ProfileStoreTest, LoadsOnlyReadableWellFormedJsonFiles) {
    // Four of these ten entries load. The name is the file name without its final ".json", so
    // "team.b.json" gives "team.b". The suffix is case-sensitive and needs its dot, which rules
    // out "x.JSON" and "json". The directory "y.json" and the two files without a usable "desktop"
    // are dropped, while extra keys do no harm. A leading dot is accepted here although
    // validateName rejects it.
    writeProfile("work.json", "~/cc", "/opt/app");
    writeProfile("team.b.json", "rel/cc", "rel/app");
    writeProfile("notes.txt", "a", "b");
    writeProfile("x.JSON", "a", "b");
    writeProfile("json", "a", "b");
    fs::create_directories(rootPath() + "/y.json");
    writeFile(rootPath() + "/broken.json", R"({"paths":{"code":"a","desktop":)");
    writeFile(rootPath() + "/nodesktop.json", R"({"paths":{"code":"a"}})");
    writeFile(rootPath() + "/extra.json", R"({"paths":{"code":"e","desktop":"f","x":1},"y":[]})");
    writeFile(rootPath() + "/.hidden.json", R"({"paths":{"code":"h","desktop":"i"}})");

    auto profiles = store.loadAll();
    // Must stop the test on an empty list, since front() and begin() + 1 would then be undefined.
    ASSERT_FALSE(profiles.empty());
    EXPECT_EQ(profiles.front().name, "default");
    // The listing order is the file system's; compare the rest as a set.
    std::vector<ResolvedProfile> rest(profiles.begin() + 1, profiles.end());
    EXPECT_THAT(rest, ::testing::UnorderedElementsAre(
                          ResolvedProfile{"work", homePath() + "/cc", "/opt/app"},
                          ResolvedProfile{"team.b", rootPath() + "/rel/cc", rootPath() + "/rel/app"},
                          ResolvedProfile{"extra", rootPath() + "/e", rootPath() + "/f"},
                          ResolvedProfile{".hidden", rootPath() + "/h", rootPath() + "/i"}));
}

// What a creation killed part-way left goes at the next load, once old enough; a young one, a
// creation perhaps still running, stays, and neither is ever a profile.
TEST_F(ProfileStoreTest, ALoadRemovesOnlyOldUnfinishedCreations) {
    writeProfile("work.json", "/c/work", "/d/work");
    const fs::path root = rootPath();
    writeFile(root / "old.json.tmp-AbC123", "{");
    writeFile(root / "young.json.tmp-XyZ789", "{");
    fs::last_write_time(root / "old.json.tmp-AbC123", fs::file_time_type::clock::now() - std::chrono::hours(1));

    const auto profiles = store.loadAll();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].name, "work");
    EXPECT_FALSE(fs::exists(root / "old.json.tmp-AbC123"));
    EXPECT_TRUE(fs::exists(root / "young.json.tmp-XyZ789"));
}

TEST_F(ProfileStoreTest, UnreadableFileIsSkippedWhileTheOthersLoad) {
    writeProfile("locked.json", "l", "m");
    writeProfile("open.json", "o", "p");
    const fs::path locked = rootPath() + "/locked.json";
    fs::permissions(locked, fs::perms::none);
    // Permissions do not hold back a superuser, for whom the locked profile would load and break
    // the expectation. Trying to open the file detects this directly.
    if (std::ifstream(locked).is_open())
        GTEST_SKIP()
            << "this user reads files regardless of their permissions (the directory case covers it)";
    EXPECT_THAT(names(), ElementsAre("default", "open"));
}

// What could hang or flood a reader is left out without being read, and said once: a FIFO (an
// open for reading would wait for a writer forever), a device that never ends, and a file past
// the limit even when it is a valid profile.
TEST_F(ProfileStoreTest, HostileFilesAreLeftOutUnreadAndSaidOnce) {
    writeProfile("good.json", "/g", "/h");
    ASSERT_EQ(::mkfifo((rootPath() + "/fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", rootPath() + "/zero.json");
    // Spaces after the closing brace are valid JSON, so size alone can be the reason to refuse
    // this file: it exceeds the limit by exactly the length of the JSON text.
    writeFile(rootPath() + "/large.json", R"({"paths":{"code":"/l","desktop":"/m"}})" +
                                              std::string(ProfileStore::maximumFileBytes, ' '));
    fs::create_directory(rootPath() + "/folder.json");  // skipped as ever, and quietly

    ::testing::internal::CaptureStderr();
    EXPECT_THAT(names(), ElementsAre("default", "good"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    // One line for each of the FIFO, the device and the large file; the directory adds none.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_THAT(said, HasSubstr(rootPath() + "/fifo.json is not a regular file")) << said;
    EXPECT_THAT(said, HasSubstr(rootPath() + "/zero.json is not a regular file")) << said;
    EXPECT_THAT(said, HasSubstr(rootPath() + "/large.json is larger than 1 MiB")) << said;

    ::testing::internal::CaptureStderr();
    // The same store loads again with the files still in place. The result is unchanged, but a
    // complaint already made is not repeated.
    EXPECT_THAT(names(), ElementsAre("default", "good"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ProfileStoreTest, FileNamedDefaultYieldsASecondDefaultAfterTheBuiltInOne) {
    // Loading does not remove duplicate names, so a name need not be unique in the list. The
    // built-in profile is the first of the two.
    writeProfile("default.json", "/x", "/y");
    const auto profiles = store.loadAll();
    EXPECT_THAT(profiles, ElementsAre(store.defaultProfile(), ResolvedProfile{"default", "/x", "/y"}));
}

TEST_F(ProfileStoreTest, HandEditsAreSeenOnTheNextLoad) {
    writeProfile("work.json", "/a", "/b");
    // Index 0 is the built-in profile. at() throws if the file did not load, where operator[]
    // would read past the end.
    EXPECT_EQ(store.loadAll().at(1).codeDir, "/a");
    writeProfile("work.json", "/c", "/b");
    EXPECT_EQ(store.loadAll().at(1).codeDir, "/c");
}

// --- expansion ---

struct ExpandCase {
    std::string stored;
    std::string expected;  // "<home>" and "<root>" are replaced
};

// Printed by the stored path: gtest would print the object's bytes, unset ones among them.
void PrintTo(const ExpandCase& row, std::ostream* out) { *out << ::testing::PrintToString(row.stored); }

// Combines the store fixture with a parameter, so every case gets a fresh home and root.
class ProfileStoreExpandTest : public ProfileStoreTest, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ProfileStoreExpandTest, Expands) {
    // The user is added after the fixture has built its store, so "~bob" expands only if the store
    // consults this same object and not an earlier copy.
    homeDirectory.users["bob"] = "/home/bob";
    std::string expected = GetParam().expected;
    // Both markers are 6 characters long. They stand in for paths that do not exist yet when the
    // case table is built, because each test makes its own temporary directory.
    if (expected.starts_with("<home>")) expected.replace(0, 6, homePath());
    if (expected.starts_with("<root>")) expected.replace(0, 6, rootPath());
    EXPECT_EQ(store.expand(GetParam().stored), expected);
}

// Expansion only changes the front of a path: "..", "." and trailing slashes survive as written.
// "~" takes the home, "~bob" that user's home, and other relative paths go below the root. An
// unknown user leaves the text as it is, without putting it below the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileStoreExpandTest,
    ::testing::Values(ExpandCase{"~/cc", "<home>/cc"}, ExpandCase{"~", "<home>"},
                      ExpandCase{"~/a/../b/", "<home>/a/../b/"}, ExpandCase{"~bob/cc", "/home/bob/cc"},
                      ExpandCase{"~bob", "/home/bob"}, ExpandCase{"~nobody/cc", "~nobody/cc"},
                      ExpandCase{"/opt/cc", "/opt/cc"}, ExpandCase{"/a/./b/", "/a/./b/"},
                      ExpandCase{"rel/cc", "<root>/rel/cc"},
                      ExpandCase{"data/work/code", "<root>/data/work/code"},
                      ExpandCase{"./x/../y", "<root>/./x/../y"}, ExpandCase{"", "<root>"}));

// --- collisions ---

TEST_F(ProfileStoreTest, StoredClaudeCodePathOfTheBuiltInProfileCollidesWithIt) {
    // The stored text differs from the built-in path and matches it only once "~" is expanded, so
    // collisions are sought among resolved paths.
    writeProfile("work.json", "~/.claude", "data/work/app");
    EXPECT_THAT(ProfileStore::findCollisions(store.loadAll()),
                ElementsAre(DirCollision{"default", "work", homePath() + "/.claude", "Claude Code"}));
}

TEST_F(ProfileStoreTest, CollisionsComeInPairOrderWithClaudeCodeFirst) {
    // Three profiles form the pairs a-b, a-c and b-c, visited in that order. "/c" is shared by all
    // three and is therefore reported once per pair, while "/d" is shared only by a and b.
    const std::vector<ResolvedProfile> profiles{{"a", "/c", "/d"}, {"b", "/c", "/d"}, {"c", "/c", "/other"}};
    EXPECT_THAT(ProfileStore::findCollisions(profiles),
                ElementsAre(DirCollision{"a", "b", "/c", "Claude Code"},
                            DirCollision{"a", "b", "/d", "Claude Desktop"},
                            DirCollision{"a", "c", "/c", "Claude Code"},
                            DirCollision{"b", "c", "/c", "Claude Code"}));
}

TEST_F(ProfileStoreTest, PathsAreComparedAsExactStrings) {
    // The first paths differ by a trailing slash, the second by case. Neither counts as the same
    // directory, since nothing is normalised before comparing.
    const std::vector<ResolvedProfile> profiles{{"a", "/a/b", "/X"}, {"b", "/a/b/", "/x"}};
    EXPECT_TRUE(ProfileStore::findCollisions(profiles).empty());
    EXPECT_TRUE(ProfileStore::findCollisions({{"a", "/c", "/d"}}).empty());
    EXPECT_TRUE(ProfileStore::findCollisions({}).empty());
}

// The collisions of a set of profiles are those of a walk over every pair, i before j, Claude Code
// first; each case lists what that walk gives. Directories are shared within a kind only: one
// profile's Claude Code directory that is another's Claude Desktop directory is no collision.
struct CollisionCase {
    const char* what;
    std::vector<ResolvedProfile> profiles;
    std::vector<DirCollision> expected;
};

class ProfileStoreCollisionTest : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(ProfileStoreCollisionTest, FindsEverySharedDirectoryInPairOrder) {
    EXPECT_EQ(ProfileStore::findCollisions(GetParam().profiles), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProfileStoreCollisionTest,
    ::testing::Values(
        CollisionCase{"none shared", {{"a", "/1", "/2"}, {"b", "/3", "/4"}, {"c", "/5", "/6"}}, {}},
        CollisionCase{"across kinds only", {{"a", "/x", "/y"}, {"b", "/y", "/x"}}, {}},
        // The later pair in the list sorts before the earlier one by directory.
        CollisionCase{"pairs in list order, not directory order",
                      {{"a", "/z", "/1"}, {"b", "/a", "/2"}, {"c", "/z", "/3"}, {"d", "/a", "/4"}},
                      {{"a", "c", "/z", "Claude Code"}, {"b", "d", "/a", "Claude Code"}}},
        CollisionCase{"both kinds, one pair shares only the second",
                      {{"a", "/c1", "/d"}, {"b", "/c2", "/d"}, {"c", "/c1", "/e"}},
                      {{"a", "b", "/d", "Claude Desktop"}, {"a", "c", "/c1", "Claude Code"}}},
        CollisionCase{"four sharing both directories",
                      {{"p", "/c", "/d"}, {"q", "/c", "/d"}, {"r", "/c", "/d"}, {"s", "/c", "/d"}},
                      {{"p", "q", "/c", "Claude Code"},
                       {"p", "q", "/d", "Claude Desktop"},
                       {"p", "r", "/c", "Claude Code"},
                       {"p", "r", "/d", "Claude Desktop"},
                       {"p", "s", "/c", "Claude Code"},
                       {"p", "s", "/d", "Claude Desktop"},
                       {"q", "r", "/c", "Claude Code"},
                       {"q", "r", "/d", "Claude Desktop"},
                       {"q", "s", "/c", "Claude Code"},
                       {"q", "s", "/d", "Claude Desktop"},
                       {"r", "s", "/c", "Claude Code"},
                       {"r", "s", "/d", "Claude Desktop"}}},
        // Equal names are no concern of the check: only positions and directories count.
        CollisionCase{"the same name twice, the last shares with the first",
                      {{"x", "/c", "/d"}, {"x", "/c2", "/d2"}, {"y", "/c3", "/d"}},
                      {{"x", "y", "/d", "Claude Desktop"}}},
        CollisionCase{"prefixes and an empty directory are directories of their own",
                      {{"a", "", "/d"}, {"b", "/d", "/d/"}, {"c", "", "/d/x"}, {"d", "/d/", ""}},
                      {{"a", "c", "", "Claude Code"}}}));

// Sets too large to write out: every pair is walked here, as the check is defined, and the answers
// must agree (a few hundred profiles over a handful of directories, so most of them share).
TEST(ProfileStoreCollisionSweep, LargeSetsAgreeWithEveryPairWalked) {
    for (const std::size_t count : {2u, 3u, 17u, 300u}) {
        for (const std::size_t directories : {1u, 2u, 7u, 1000u}) {
            std::vector<ResolvedProfile> profiles;
            for (std::size_t i = 0; i < count; ++i)
                profiles.push_back({"p" + std::to_string(i), "/c" + std::to_string((i * 7 + 3) % directories),
                                    "/d" + std::to_string((i * 11 + 5) % (directories + 1))});
            std::vector<DirCollision> walked;
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t j = i + 1; j < count; ++j) {
                    const ResolvedProfile& a = profiles[i];
                    const ResolvedProfile& b = profiles[j];
                    if (a.codeDir == b.codeDir) walked.push_back({a.name, b.name, a.codeDir, "Claude Code"});
                    if (a.appDir == b.appDir) walked.push_back({a.name, b.name, a.appDir, "Claude Desktop"});
                }
            EXPECT_EQ(ProfileStore::findCollisions(profiles), walked) << count << " profiles over " << directories;
        }
    }
}

// --- names ---

struct NameCase {
    std::string name;
    std::optional<ProfileError::Kind> error;  // absent: accepted
};

// Printed by the name: gtest would print the object's bytes, unset ones among them.
void PrintTo(const NameCase& row, std::ostream* out) { *out << ::testing::PrintToString(row.name); }

class ValidateNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ValidateNameTest, Validates) {
    const NameCase& c = GetParam();
    if (!c.error) {
        EXPECT_NO_THROW(ProfileStore::validateName(c.name));
        return;
    }
    // Only the kind is compared here; the wording is covered by the message test below.
    try {
        ProfileStore::validateName(c.name);
        ADD_FAILURE() << "accepted";
    } catch (const ProfileError& error) {
        EXPECT_EQ(error.kind(), *c.error);
    }
}

using K = ProfileError::Kind;
// Whitespace is judged by code point, so the no-break and ideographic spaces are refused, while
// the zero-width space, which Unicode does not class as whitespace, passes. The NUL case passes
// its length of 3, because a plain C string would end after "a". Literals are split before "b"
// since it would extend the hex escape. Length is not checked: 300 characters are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateNameTest,
    ::testing::Values(NameCase{"", K::emptyName}, NameCase{"default", K::reservedName},
                      NameCase{"my work", K::invalidName}, NameCase{"a/b", K::invalidName},
                      NameCase{"a:b", K::invalidName}, NameCase{".work", K::invalidName},
                      NameCase{"work\n", K::invalidName}, NameCase{"a\tb", K::invalidName},
                      NameCase{"a\rb", K::invalidName},
                      NameCase{"a\xC2\xA0"
                               "b",
                               K::invalidName},  // no-break space
                      NameCase{"a\xE2\x80\xA8"
                               "b",
                               K::invalidName},  // line separator
                      NameCase{"a\xE3\x80\x80"
                               "b",
                               K::invalidName},  // ideographic space
                      NameCase{std::string("a\0b", 3), K::invalidName}, NameCase{"a\xFF", K::invalidName},
                      NameCase{"Default", std::nullopt}, NameCase{"team.b", std::nullopt},
                      NameCase{"my-work", std::nullopt}, NameCase{"work.", std::nullopt},
                      NameCase{"\xE6\x97\xA5\xE6\x9C\xAC", std::nullopt},  // non-ASCII
                      NameCase{"a\xE2\x80\x8B"
                               "b",
                               std::nullopt},  // zero-width space
                      NameCase{std::string(300, 'n'), std::nullopt}));

TEST(ProfileErrorTest, MessagesAreExact) {
    // EXPECT_STREQ compares the characters, not the pointers. The temporary error outlives the
    // comparison, so the pointer from what() stays valid for it.
    EXPECT_STREQ(ProfileError::invalidName("a b").what(),
                 "\"a b\" isn't a valid profile name (no spaces, slashes, colons, or leading dots).");
    EXPECT_STREQ(ProfileError::alreadyExists("work").what(), "A profile named \"work\" already exists.");
    EXPECT_STREQ(ProfileError::notFound("work").what(), "No profile named \"work\".");
    EXPECT_STREQ(ProfileError::dirCollision("default", "/h/.claude", "Claude Code").what(),
                 "Claude Code dir /h/.claude is already used by profile \"default\".");
    EXPECT_STREQ(ProfileError::emptyName().what(), "Name is required.");
    EXPECT_STREQ(ProfileError::reservedName().what(),
                 "\"default\" is reserved for the real, untouched Claude install.");
}

// --- create and delete ---

TEST_F(ProfileStoreTest, CreateWithDefaultDirectoriesWritesTheFileAndMakesTheDirectories) {
    // An absent directory and an empty string both select the default below data/<name>. The file
    // keeps the relative form, while the returned profile holds the full paths.
    const auto profile = store.create("work", std::nullopt, std::string());
    EXPECT_EQ(profile,
              (ResolvedProfile{"work", rootPath() + "/data/work/code", rootPath() + "/data/work/app"}));
    EXPECT_TRUE(fs::is_directory(profile.codeDir));
    EXPECT_TRUE(fs::is_directory(profile.appDir));
    EXPECT_EQ(readFile(rootPath() + "/work.json"),
              "{\n  \"paths\" : {\n    \"code\" : \"data/work/code\",\n    \"desktop\" : \"data/work/app\"\n "
              " }\n}");
    EXPECT_THAT(store.loadAll(), ElementsAre(store.defaultProfile(), profile));
}

TEST_F(ProfileStoreTest, CreateKeepsTheTildeInTheFileAndReturnsTheExpandedPath) {
    // The space and the trailing slash check that an absolute path is stored and returned
    // unchanged.
    const std::string absolute = homePath() + "/app dir/";
    const auto profile = store.create("work", std::string("~/cc/work"), absolute);
    EXPECT_EQ(profile.codeDir, homePath() + "/cc/work");
    EXPECT_EQ(profile.appDir, absolute);
    const std::string file = readFile(rootPath() + "/work.json");
    EXPECT_NE(file.find("\"code\" : \"~/cc/work\",\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"desktop\" : \"" + absolute + "\"\n"), std::string::npos) << file;
    EXPECT_TRUE(fs::is_directory(homePath() + "/cc/work"));
    EXPECT_TRUE(fs::is_directory(absolute));
}

TEST_F(ProfileStoreTest, CreateRejectsADesktopDirectoryOfTheBuiltInProfileAndChangesNothing) {
    expectProfileError(
        [&] { store.create("work", std::nullopt, std::string("~/.config/Claude")); },
        K::dirCollision,
        "Claude Desktop dir " + homePath() +
            "/.config/Claude is already used by profile \"default\".");
    // The code directory had no conflict and would have been made below "data". Its absence shows
    // that both directories are checked before anything is created.
    EXPECT_FALSE(fs::exists(rootPath() + "/work.json"));
    EXPECT_FALSE(fs::exists(rootPath() + "/data"));
}

TEST_F(ProfileStoreTest, CreateReportsTheClaudeCodeCollisionFirst) {
    store.create("work", std::nullopt, std::nullopt);
    // Both directories belong to "work", yet one error is thrown, for the code directory. The
    // relative arguments are resolved below the root before they are compared.
    expectProfileError(
        [&] { store.create("copy", std::string("data/work/code"), std::string("data/work/app")); },
        K::dirCollision,
        "Claude Code dir " + rootPath() + "/data/work/code is already used by profile \"work\".");
}

TEST_F(ProfileStoreTest, CreateReportsATakenNameBeforeACollision) {
    store.create("work", std::nullopt, std::nullopt);
    // "~/.claude" would also collide with the built-in profile, so the kind of error shows which
    // check runs first.
    expectProfileError([&] { store.create("work", std::string("~/.claude"), std::nullopt); },
                       K::alreadyExists, "A profile named \"work\" already exists.");
    // Loading skips a directory called "dir.json", but it still takes the name: create looks at
    // the path itself, not at the list of loaded profiles.
    fs::create_directories(rootPath() + "/dir.json");
    expectProfileError([&] { store.create("dir", std::nullopt, std::nullopt); }, K::alreadyExists,
                       "A profile named \"dir\" already exists.");
}

TEST_F(ProfileStoreTest, CreateValidatesTheNameFirst) {
    expectProfileError(
        [&] { store.create("my work", std::nullopt, std::nullopt); }, K::invalidName,
        "\"my work\" isn't a valid profile name (no spaces, slashes, colons, or leading dots).");
    expectProfileError([&] { store.create("default", std::nullopt, std::nullopt); }, K::reservedName,
                       "\"default\" is reserved for the real, untouched Claude install.");
    EXPECT_FALSE(fs::exists(rootPath() + "/data"));
}

TEST_F(ProfileStoreTest, CreatePassesAFileSystemErrorThroughAndWritesNoFile) {
    // A directory cannot be made below a regular file, so the failure comes while the directories
    // are being created. The profile file is written after them and so never appears.
    writeFile(homePath() + "/plain", "a file, not a directory");
    EXPECT_THROW(store.create("work", std::string("~/plain/code"), std::nullopt), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(rootPath() + "/work.json"));
}

TEST_F(ProfileStoreTest, CreateThrowsWhenTheFileCannotBeWrittenAndKeepsTheDirectories) {
    // With ".json" the file name has 305 characters. validateName lets it through, the directories
    // are made, and only writing the file fails. What was created before that is not rolled back.
    const std::string tooLong(300, 'n');  // longer than a file name may be
    try {
        store.create(tooLong, homePath() + "/c", std::string("~/a"));
        ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& error) {
        // The error code is compared with a portable condition, not with a raw system number.
        EXPECT_EQ(error.code(), std::errc::filename_too_long) << error.what();
    }
    EXPECT_TRUE(fs::is_directory(homePath() + "/c"));
    EXPECT_TRUE(fs::is_directory(homePath() + "/a"));
}

TEST_F(ProfileStoreTest, DeleteRemovesOnlyTheFile) {
    const auto profile = store.create("work", std::nullopt, std::nullopt);
    // A file inside the profile's directory shows that its contents survive, not just the
    // directory.
    writeFile(profile.appDir + "/state", "kept");
    store.create("other", std::nullopt, std::nullopt);

    store.deleteProfile("work");
    EXPECT_FALSE(fs::exists(rootPath() + "/work.json"));
    EXPECT_EQ(readFile(profile.appDir + "/state"), "kept");
    EXPECT_TRUE(fs::is_directory(profile.codeDir));
    EXPECT_THAT(names(), ElementsAre("default", "other"));
    expectProfileError([&] { store.deleteProfile("work"); }, K::notFound, "No profile named \"work\".");

    // A later profile of the same name finds its directories again.
    EXPECT_EQ(store.create("work", std::nullopt, std::nullopt), profile);
}

TEST_F(ProfileStoreTest, DeleteRefusesTheBuiltInProfileAndNamesOutsideTheRoot) {
    // A matching file does exist, so the refusal comes from the reserved name and not from a
    // failed lookup.
    writeProfile("default.json", "/x", "/y");
    expectProfileError([&] { store.deleteProfile("default"); }, K::reservedName,
                       "\"default\" is reserved for the real, untouched Claude install.");
    EXPECT_TRUE(fs::exists(rootPath() + "/default.json"));

    // Joined to the root, "../outside" would lead to exactly this file. Because it exists,
    // notFound must come from refusing the name, and the file has to be left in place.
    writeFile(homePath() + "/outside.json", "{}");
    expectProfileError([&] { store.deleteProfile("../outside"); }, K::notFound,
                       "No profile named \"../outside\".");
    EXPECT_TRUE(fs::exists(homePath() + "/outside.json"));
}

TEST_F(ProfileStoreTest, DeleteDoesNotValidateTheName) {
    // create would refuse this name because of the space, but a file placed by hand can carry it
    // and must still be removable.
    writeProfile("has space.json", "/x", "/y");
    store.deleteProfile("has space");
    EXPECT_THAT(names(), ElementsAre("default"));
}

}  // namespace
}  // namespace qv::test
