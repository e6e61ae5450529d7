// The profiles' desktop entries and icons in temporary data folders, over a small icon theme,
// checked with desktop-file-validate.

#include "linux/system/ProfileDesktopEntries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "tests/support/DesktopFileValidate.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

// A theme with three sizes of application icons (one scalable within its own size only), one at
// double scale, a folder of drawings that scale and a folder of another context, none of which
// but the first four take a drawn icon.
constexpr const char* theme = R"([Icon Theme]
Name=Hicolor
Directories=16x16/apps,48x48/apps,48x48@2/apps,256x256/apps,scalable/apps,48x48/mimetypes

[16x16/apps]
Size=16
Context=Applications
Type=Threshold

[48x48/apps]
Size=48
Context=Applications
Type=Threshold

[48x48@2/apps]
Size=48
Scale=2
Context=Applications
Type=Threshold

[256x256/apps]
MinSize=64
Size=256
MaxSize=256
Context=Applications
Type=Scalable

[scalable/apps]
MinSize=1
Size=128
MaxSize=256
Context=Applications
Type=Scalable

[48x48/mimetypes]
Size=48
Context=MimeTypes
Type=Threshold
)";

// PNG data as far as the mark goes: the signature and the marker's text chunk (the writer checks
// no more), with what it was drawn for after it.
std::string markedPng(const std::string& what) {
    std::string chunk = std::string(ProfileDesktopEntries::iconMarkKeyword) + '\0' +
                        ProfileDesktopEntries::iconMarkValue;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    const auto length = static_cast<std::uint32_t>(chunk.size());
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((length >> shift) & 0xFF);
    png += "tEXt" + chunk + "CRC!";
    return png + what;
}

class ProfileDesktopEntriesTest : public ::testing::Test {
protected:
    ProfileDesktopEntriesTest() { writeFile(data.path() / "system" / "icons" / "hicolor" / "index.theme", theme); }

    ProfileDesktopEntries entries() {
        ProfileDesktopEntries::Icons icons;
        icons.png = [this](const std::string& name, int pixels) {
            ++drawn;
            return markedPng(name + "@" + std::to_string(pixels) + " from " + source);
        };
        icons.stamp = [this](const std::string& name) { return name + " from " + source; };
        return ProfileDesktopEntries({home().string(), {(data.path() / "system").string()}, program}, icons);
    }
    fs::path home() const { return data.path() / "home"; }
    fs::path entry(const std::string& id) const { return home() / "applications" / (id + ".desktop"); }
    fs::path icon(const std::string& folder, const std::string& id) const {
        return home() / "icons" / "hicolor" / folder / "apps" / (id + ".png");
    }
    // Every file under the user's data folder, with its content.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& item : fs::recursive_directory_iterator(home()))
            if (item.is_regular_file() || item.is_symlink())
                all[fs::relative(item.path(), home()).string()] = readFile(item.path());
        return all;
    }

    TempDir data;
    std::string program = "/opt/quill vesper/bin/quillvesper";
    std::string source = "claude-desktop";
    int drawn = 0;
};

TEST_F(ProfileDesktopEntriesTest, EachProfileButDefaultHasAValidEntryAndAnIconAtEveryApplicationSize) {
    ASSERT_TRUE(entries().update({"default", "work", "my $work", "back\\slash"}));

    const std::map<std::string, std::string> expectedIcons = {
        {"16x16", "@16"}, {"48x48", "@48"}, {"48x48@2", "@96"}, {"256x256", "@256"}};
    for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
             {"work", "quillvesper.claude-work"},
             {"my $work", "quillvesper.claude-my_20_24work"},
             {"back\\slash", "quillvesper.claude-back_5Cslash"}}) {
        SCOPED_TRACE(name);
        const std::string text = readFile(entry(id));
        EXPECT_EQ(desktopFileComplaints(entry(id)), "") << text;
        for (const std::string& line : {"Icon=" + id, "StartupWMClass=" + id, std::string("Type=Application")})
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
        for (const auto& [folder, size] : expectedIcons)
            EXPECT_EQ(readFile(icon(folder, id)), markedPng(name + size + " from claude-desktop")) << folder;
    }
    // Names and Exec lines written by the key file's rules, the program through the one quoting.
    const std::string exec = "Exec=\"/opt/quill vesper/bin/quillvesper\" --alongside ";
    const std::string mine = readFile(entry("quillvesper.claude-my_20_24work"));
    EXPECT_NE(mine.find("\nName=Claude Desktop (my $work)\n"), std::string::npos) << mine;
    EXPECT_NE(mine.find("\n" + exec + "\"my \\\\$work\"\n"), std::string::npos) << mine;
    const std::string slash = readFile(entry("quillvesper.claude-back_5Cslash"));
    EXPECT_NE(slash.find("\nName=Claude Desktop (back\\\\slash)\n"), std::string::npos) << slash;
    EXPECT_NE(slash.find("\n" + exec + "\"back\\\\\\\\slash\"\n"), std::string::npos) << slash;
    // Nothing else: no entry for "default", no icon where the theme takes none.
    EXPECT_EQ(files().size(), 3u * (1 + expectedIcons.size()));
}

TEST_F(ProfileDesktopEntriesTest, EntriesFollowTheProfilesAndAreRebuiltOnlyWhenMissingOrStale) {
    ASSERT_TRUE(entries().update({"work", "home"}));
    const auto first = files();
    const int drawnFirst = drawn;

    // Unchanged: nothing is drawn or written again.
    const auto before = fs::last_write_time(entry("quillvesper.claude-work"));
    ASSERT_TRUE(entries().update({"work", "home"}));
    EXPECT_EQ(drawn, drawnFirst);
    EXPECT_EQ(fs::last_write_time(entry("quillvesper.claude-work")), before);

    // A missing icon and a missing entry are put back as they were.
    fs::remove(icon("48x48", "quillvesper.claude-home"));
    fs::remove(entry("quillvesper.claude-work"));
    ASSERT_TRUE(entries().update({"work", "home"}));
    EXPECT_EQ(files(), first);

    // What the icons are drawn from changed: they are drawn again, and the entry says so.
    source = "chromium";
    ASSERT_TRUE(entries().update({"work", "home"}));
    EXPECT_EQ(readFile(icon("16x16", "quillvesper.claude-work")), markedPng("work@16 from chromium"));
    EXPECT_NE(readFile(entry("quillvesper.claude-home")).find("home from chromium"), std::string::npos);

    // A deleted profile's entry and icons go, also an icon in a folder the theme no longer lists.
    writeFile(icon("22x22", "quillvesper.claude-home"), markedPng("older"));
    ASSERT_TRUE(entries().update({"work"}));
    for (const auto& [path, text] : files()) EXPECT_EQ(path.find("claude-home"), std::string::npos) << path;
    EXPECT_TRUE(fs::exists(entry("quillvesper.claude-work")));

    entries().removeAll();
    EXPECT_TRUE(files().empty());
}

TEST_F(ProfileDesktopEntriesTest, AnotherProgramsFilesAreNeverReplacedOrRemoved) {
    const std::string foreignEntry = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
    const fs::path elsewhere = data.path() / "elsewhere.desktop";
    writeFile(elsewhere, foreignEntry);
    // At the work profile's paths: the user's own entry and icon; at home's entry a link.
    writeFile(entry("quillvesper.claude-work"), foreignEntry);
    writeFile(icon("16x16", "quillvesper.claude-home"), "not a png of ours");
    fs::create_directories(home() / "applications");
    fs::create_symlink(elsewhere, entry("quillvesper.claude-home"));
    // And an unmarked entry named like one of ours, for no profile.
    writeFile(entry("quillvesper.claude-gone"), foreignEntry);
    const auto before = files();

    EXPECT_FALSE(entries().update({"work", "home"}));
    entries().removeAll();

    const auto after = files();
    for (const auto& [path, text] : before) EXPECT_EQ(after.at(path), text) << path;
    EXPECT_EQ(readFile(elsewhere), foreignEntry);
    EXPECT_TRUE(fs::is_symlink(entry("quillvesper.claude-home")));
}

TEST_F(ProfileDesktopEntriesTest, ANameOrProgramAnEntryCannotHoldGetsNone) {
    EXPECT_EQ(ProfileDesktopEntries::entryText("default", program, "x"), "");
    EXPECT_EQ(ProfileDesktopEntries::entryText("100%", program, "x"), "");
    EXPECT_EQ(ProfileDesktopEntries::entryText("a\nExec=evil", program, "x"), "");
    EXPECT_EQ(ProfileDesktopEntries::entryText("work", "/opt/50%/quillvesper", "x"), "");
    // A stamp is the agent's own text, but even a line break in it cannot start a key.
    const std::string text = ProfileDesktopEntries::entryText("work", program, "a\nExec=evil");
    EXPECT_EQ(text.find("\nExec=evil"), std::string::npos) << text;

    EXPECT_FALSE(entries().update({"work", "100%"}));
    EXPECT_TRUE(fs::exists(entry("quillvesper.claude-work")));
    EXPECT_FALSE(fs::exists(entry("quillvesper.claude-100_25")));
}

TEST_F(ProfileDesktopEntriesTest, TheThemesApplicationFoldersAreTheSizes) {
    const std::vector<ProfileDesktopEntries::IconFolder> expected = {
        {"16x16/apps", 16}, {"256x256/apps", 256}, {"48x48/apps", 48}, {"48x48@2/apps", 96}};
    EXPECT_EQ(ProfileDesktopEntries::iconFolders({(data.path() / "none").string(), (data.path() / "system").string()}),
              expected);
    // Without a theme description, the sizes themes commonly have.
    const auto common = ProfileDesktopEntries::iconFolders({(data.path() / "none").string()});
    ASSERT_FALSE(common.empty());
    EXPECT_EQ(common.front(), (ProfileDesktopEntries::IconFolder{"16x16/apps", 16}));
}

}  // namespace
}  // namespace qv::test
