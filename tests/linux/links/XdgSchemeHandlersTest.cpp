// The links option over the real xdg-mime, in a home of the test's own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/links/LinkHandlerRegistration.h"
#include "linux/links/XdgSchemeHandlers.h"
#include "linux/system/JsonUserDefaults.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Registration = LinkHandlerRegistration;

class XdgSchemeHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        coreApplication();
        // variables() builds its whole map before the first setenv, so the PATH it extends is
        // still the original one.
        for (const auto& [name, value] : variables()) {
            // The old value is copied into a string before setenv, which may invalidate the
            // pointer from getenv. A variable that was not set gets no entry in saved_.
            if (const char* old = getenv(name.c_str())) saved_[name] = old;
            setenv(name.c_str(), value.c_str(), 1);
        }
        // xdg-mime looks at these to pick a desktop's own tool. With them unset it takes its
        // generic path, so the result does not depend on where the test runs.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
            if (const char* old = getenv(name)) saved_[name] = old;
            unsetenv(name);
        }
        // Only the directory is made. There is no mimeapps.list until a handler is chosen, so
        // chosenInFile() starts out as nullopt.
        fs::create_directories(config());
        // Claude Desktop's own entry, installed system-wide, is the handler the user had.
        const fs::path applications = home.path() / "system/applications";
        fs::create_directories(applications);
        // The temporary stream is flushed and closed at the end of the statement, so the entry is
        // complete on disk before anything reads it.
        std::ofstream(applications / "claude-desktop.desktop")
            << "[Desktop Entry]\nType=Application\nName=Claude\nExec=claude-desktop %U\n"
               "MimeType=x-scheme-handler/claude;\n";
        // xdg-mime passes over a choice whose program is not on the PATH.
        const fs::path bin = home.path() / "bin";
        fs::create_directories(bin);
        for (const char* program : {"claude-desktop", "quillvesper"}) {
            std::ofstream(bin / program) << "#!/bin/sh\n";
            // A newly written file is not executable, and a PATH lookup passes over files without
            // the execute bit.
            fs::permissions(bin / program, fs::perms::owner_all);
        }
        // Ours, installed for the user.
        fs::create_directories(home.path() / "data/applications");
        // A desktop entry is identified by its file name, so the copy has to carry the name the
        // registration uses. copy_file throws when the source is missing, which fails the test
        // here.
        fs::copy_file(QV_LINKS_ENTRY, home.path() / "data/applications" / Registration::entry);
    }
    // Unsets first and restores second; the other order would remove the values just restored. A
    // variable that was unset before the test therefore ends up unset again.
    void TearDown() override {
        for (const auto& [name, value] : variables()) unsetenv(name.c_str());
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

    // The test's bin directory goes in front of the existing PATH rather than replacing it,
    // because xdg-mime and the shell tools it calls must still be found. TearDown uses only the
    // names.
    std::map<std::string, std::string> variables() const {
        return {{"HOME", home.str()},
                {"XDG_CONFIG_HOME", config()},
                {"XDG_DATA_HOME", home.str() + "/data"},
                {"XDG_DATA_DIRS", home.str() + "/system"},
                {"PATH", home.str() + "/bin:" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")}};
    }
    std::string config() const { return home.str() + "/config"; }
    // Must name the same directories as variables(): the handlers get them from here, while
    // xdg-mime gets them from the environment.
    XdgSchemeHandlers::Places places() const {
        return {config(), home.str() + "/data", {home.str() + "/system"}, "/opt/quillvesper/bin/quillvesper"};
    }
    // A file that cannot be opened reads as an empty string, so a missing entry shows up as a
    // failed comparison.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The user's choice for claude: links, as written in the file every desktop reads.
    std::optional<std::string> chosenInFile(const std::string& type = Registration::linkType) const {
        std::ifstream in(config() + "/mimeapps.list");
        bool inDefaults = false;
        for (std::string line; std::getline(in, line);) {
            // Each section header sets the flag afresh, so the same key under another section,
            // such as added associations, is not taken for the default.
            if (line.starts_with('[')) inDefaults = line == "[Default Applications]";
            if (inDefaults && line.starts_with(type + "=")) {
                // For type "x-scheme-handler/other" the value starts at index 23, past the 22
                // characters and the equals sign, so "other.desktop;" comes back as
                // "other.desktop". Only one closing semicolon is dropped; a list of several
                // entries would come back whole.
                std::string value = line.substr(type.size() + 1);
                if (value.ends_with(';')) value.pop_back();
                return value;
            }
        }
        return std::nullopt;
    }

    TempDir home;
    // Previous values of the variables SetUp changed, only for those that were set.
    std::map<std::string, std::string> saved_;
};

TEST_F(XdgSchemeHandlersTest, TurningTheOptionOffRestoresThePreviousHandler) {
    XdgSchemeHandlers handlers(places());
    ASSERT_TRUE(handlers.setDefaultHandler(Registration::linkType, "claude-desktop.desktop"));
    // Another choice of the user's in the same file is left alone throughout.
    ASSERT_TRUE(handlers.setDefaultHandler("x-scheme-handler/other", "other.desktop"));
    // Makes sure the starting choice took effect; otherwise the restore at the end would prove
    // nothing.
    ASSERT_EQ(handlers.defaultHandler(Registration::linkType), "claude-desktop.desktop");

    JsonUserDefaults defaults(config() + "/quillvesper/defaults.json");
    Registration registration(defaults, handlers);
    EXPECT_FALSE(registration.isEnabled());

    ASSERT_TRUE(registration.setEnabled(true));
    EXPECT_EQ(handlers.defaultHandler(Registration::linkType), Registration::entry);
    EXPECT_EQ(chosenInFile(), Registration::entry);

    // A later run of the agent reads the option back and turns it off.
    JsonUserDefaults reread(config() + "/quillvesper/defaults.json");
    // This pair shares no memory with the first, so both the option and the handler to restore
    // must have come from the file.
    Registration later(reread, handlers);
    EXPECT_TRUE(later.isEnabled());
    ASSERT_TRUE(later.setEnabled(false));
    EXPECT_EQ(handlers.defaultHandler(Registration::linkType), "claude-desktop.desktop");
    EXPECT_EQ(chosenInFile(), "claude-desktop.desktop");
    EXPECT_EQ(chosenInFile("x-scheme-handler/other"), "other.desktop");
}

// With no earlier choice to put back, the key itself has to go. The check reads the file because
// the system entry still declares the type and could be resolved as its handler without any
// choice.
TEST_F(XdgSchemeHandlersTest, WithoutAPreviousChoiceTurningOffRemovesOnlyOurs) {
    XdgSchemeHandlers handlers(places());
    ASSERT_TRUE(handlers.setDefaultHandler("x-scheme-handler/other", "other.desktop"));
    JsonUserDefaults defaults(config() + "/quillvesper/defaults.json");
    Registration registration(defaults, handlers);

    ASSERT_TRUE(registration.setEnabled(true));
    EXPECT_EQ(chosenInFile(), Registration::entry);
    ASSERT_TRUE(registration.setEnabled(false));
    EXPECT_EQ(chosenInFile(), std::nullopt);
    EXPECT_EQ(chosenInFile("x-scheme-handler/other"), "other.desktop");
}

TEST_F(XdgSchemeHandlersTest, OwnEntryIsWrittenOnlyWhereNoneIsInstalled) {
    const fs::path installed = home.path() / "data/applications" / Registration::entry;
    // The text is kept so that a rewrite of an installed entry would show as a difference.
    const std::string shipped = read(installed);
    XdgSchemeHandlers handlers(places());
    ASSERT_TRUE(handlers.ensureOwnEntry(Registration::entry));
    EXPECT_EQ(read(installed), shipped);

    fs::remove(installed);
    ASSERT_TRUE(handlers.ensureOwnEntry(Registration::entry));
    const std::string written = read(installed);
    // The newlines on both sides make each search match a whole line, not part of a longer one.
    EXPECT_NE(written.find("\nExec=\"/opt/quillvesper/bin/quillvesper\" --open-url %u\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nMimeType=x-scheme-handler/claude;\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nNoDisplay=true\n"), std::string::npos) << written;
    // The desktop's own tool takes the written entry as the handler.
    JsonUserDefaults defaults(config() + "/quillvesper/defaults.json");
    ASSERT_TRUE(Registration(defaults, handlers).setEnabled(true));
    EXPECT_EQ(handlers.defaultHandler(Registration::linkType), Registration::entry);
}

TEST_F(XdgSchemeHandlersTest, PlacesComeFromTheEnvironmentWithTheUsualFallbacks) {
    auto places = XdgSchemeHandlers::placesFromEnvironment("/home/someone");
    EXPECT_EQ(places.configHome, config());
    EXPECT_EQ(places.dataHome, home.str() + "/data");
    EXPECT_EQ(places.dataDirs, std::vector<std::string>{home.str() + "/system"});
    // The link in /proc names the running executable, which here is the test program itself.
    EXPECT_EQ(places.program, fs::read_symlink("/proc/self/exe").string());

    // Covers three ways to have no usable value: a relative path, an unset variable and an empty
    // one. The base directory specification allows only absolute paths and treats empty as unset.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_DATA_DIRS", "", 1);
    places = XdgSchemeHandlers::placesFromEnvironment("/home/someone");
    EXPECT_EQ(places.configHome, "/home/someone/.config");
    EXPECT_EQ(places.dataHome, "/home/someone/.local/share");
    EXPECT_EQ(places.dataDirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

// A path that would break out of the Exec key (into a second Exec line of its own choosing) or
// that the desktop would not start is refused: no entry is written and the option stays off.
TEST_F(XdgSchemeHandlersTest, NoEntryIsWrittenForAProgramPathNoEntryCanName) {
    const fs::path installed = home.path() / "data/applications" / Registration::entry;
    fs::remove(installed);
    // One path each with a newline, a tab, a percent sign, which begins a field code in Exec, and
    // the byte 0xff, which never occurs in UTF-8.
    for (const std::string& program : {std::string("/opt/new\nExec=/usr/bin/touch /tmp/INJECTED\nX=/quillvesper"),
                                      std::string("/opt/tab\there/quillvesper"), std::string("/opt/100%/quillvesper"),
                                      std::string("/opt/not-utf8-\xff/quillvesper")}) {
        auto where = places();
        where.program = program;
        XdgSchemeHandlers handlers(where);
        JsonUserDefaults defaults(config() + "/quillvesper/defaults.json");
        Registration registration(defaults, handlers);
        EXPECT_FALSE(registration.setEnabled(true)) << program;
        EXPECT_FALSE(registration.isEnabled()) << program;
        EXPECT_FALSE(fs::exists(installed)) << program;
        EXPECT_EQ(XdgSchemeHandlers::linksEntryText(program), std::nullopt) << program;
    }
}

// Two layers of escaping apply. Quoting the argument puts a backslash before a quote, backtick,
// dollar or backslash, and the entry's string format then doubles every backslash. So $ becomes \$
// and then \\$, while a single backslash ends up as four. A space needs only the surrounding
// quotes.
TEST(XdgSchemeHandlersEntryTest, ProgramPathIsQuotedAsDesktopEntriesQuoteArguments) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/quillvesper", R"("/usr/bin/quillvesper")"},
        {"/home/a b/quillvesper", R"("/home/a b/quillvesper")"},
        {"/opt/q$v/`x`/\"y\"", R"("/opt/q\\$v/\\`x\\`/\\"y\\"")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
    };
    for (const auto& [program, exec] : cases) {
        const auto text = XdgSchemeHandlers::linksEntryText(program);
        ASSERT_TRUE(text) << program;
        EXPECT_NE(text->find("\nExec=" + exec + " --open-url %u\n"), std::string::npos) << program << "\n" << *text;
    }
}

}  // namespace
}  // namespace qv::test
