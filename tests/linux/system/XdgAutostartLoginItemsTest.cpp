// The login item as a real autostart entry in a temporary configuration folder, checked with
// desktop-file-validate and started with gio launch.

#include "linux/system/XdgAutostartLoginItems.h"

#include <QProcess>

#include <gtest/gtest.h>

#include "core/manage/LaunchAtLogin.h"
#include "linux/system/DesktopEntryExec.h"
#include "tests/support/FileText.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace qv::test {
namespace {

// The result of a command. An exitCode of -1 stands for one that crashed or did not finish, with
// output holding what it printed on both streams, or a note that it did not finish.
struct ToolRun {
    int exitCode;
    std::string output;
};

ToolRun run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return {-1, program.toStdString() + " did not finish"};
    // exitCode() means something only after a normal exit, so a crash is turned into -1 and cannot
    // pass for success.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll().toStdString()};
}

class XdgAutostartTest : public ::testing::Test {
protected:
    fs::path entry() const { return config.path() / "autostart" / "quillvesper.desktop"; }

    // The order matters: items calls entry(), which needs config, and launch uses items.
    TempDir config;
    XdgAutostartLoginItems items{entry(), "/opt/quillvesper/bin/quillvesper"};
    LaunchAtLogin launch{items};
};

TEST_F(XdgAutostartTest, EnablingWritesAValidEntryAndDisablingRemovesIt) {
    EXPECT_FALSE(launch.isEnabled());
    // Disabling what was never enabled is not an error.
    EXPECT_NO_THROW(launch.disable());

    launch.enable();  // the autostart folder does not exist yet
    EXPECT_TRUE(launch.isEnabled());
    EXPECT_EQ(readFile(entry()), items.entryText());
    const ToolRun validation = run(QStringLiteral("desktop-file-validate"), {QString::fromStdString(entry().string())});
    EXPECT_EQ(validation.exitCode, 0) << validation.output;
    EXPECT_EQ(validation.output, "");

    // Enabling twice must leave the same single text, not append to it or fail on the existing
    // file.
    launch.enable();
    EXPECT_EQ(readFile(entry()), items.entryText());

    launch.disable();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(launch.isEnabled());
}

// An entry as another tool might leave it, and the status it must be read as. The label also
// becomes part of the test's name.
struct EntryCase {
    const char* label;
    const char* text;
    LoginItemStatus status;
};

// GoogleTest finds this by its name and the argument's type, and prints the label instead of the
// raw bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }

class XdgAutostartEntryTest : public XdgAutostartTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(XdgAutostartEntryTest, AnEntryTurnedOffByAnotherToolCountsAsOffAndEnablingWritesItAfresh) {
    const auto& c = GetParam();
    writeFile(entry(), c.text);
    EXPECT_EQ(items.status(), c.status);
    // The rest is about entries that are turned off, so the enabled cases end here.
    if (c.status == LoginItemStatus::enabled) return;

    EXPECT_FALSE(launch.isEnabled());
    // The entry stays as the other tool left it: disable() removes nothing when the status is not
    // enabled.
    launch.disable();  // nothing to do: it is off already
    EXPECT_EQ(readFile(entry()), c.text);
    launch.enable();
    EXPECT_TRUE(launch.isEnabled());
    EXPECT_EQ(readFile(entry()), items.entryText());
}

// The key counts only in the [Desktop Entry] group and outside comments, and spaces around the
// equals sign are allowed. The labels use underscores because test names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Entries, XdgAutostartEntryTest,
    ::testing::Values(
        EntryCase{"hidden", "[Desktop Entry]\nType=Application\nExec=quillvesper\nHidden=true\n",
                  LoginItemStatus::requiresApproval},
        EntryCase{"gnome_disabled", "[Desktop Entry]\nType=Application\nExec=q\nX-GNOME-Autostart-enabled = false\n",
                  LoginItemStatus::requiresApproval},
        EntryCase{"gnome_enabled", "[Desktop Entry]\nType=Application\nExec=q\nX-GNOME-Autostart-enabled=true\n",
                  LoginItemStatus::enabled},
        EntryCase{"hidden_false", "[Desktop Entry]\nType=Application\nExec=q\nHidden=false\n", LoginItemStatus::enabled},
        EntryCase{"hidden_in_another_group",
                  "[Desktop Entry]\nType=Application\nExec=q\n[Desktop Action x]\nHidden=true\n",
                  LoginItemStatus::enabled},
        EntryCase{"commented_out", "[Desktop Entry]\nType=Application\nExec=q\n# Hidden=true\n",
                  LoginItemStatus::enabled}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(XdgAutostartTest, FailuresAreThrownWithTheirDescriptionAndChangeNothing) {
    // A regular file where a parent folder is needed makes the write fail with "not a directory",
    // the reason quoted in the message below.
    writeFile(config.path() / "blocked", "a file where a folder should be");
    XdgAutostartLoginItems blocked(config.path() / "blocked" / "autostart" / "quillvesper.desktop", "/usr/bin/q");
    LaunchAtLogin blockedLaunch(blocked);
    try {
        blockedLaunch.enable();
        FAIL() << "enable() did not throw";
    } catch (const LoginItemError& error) {
        EXPECT_EQ(std::string(error.what()), "quillvesper couldn't be added to the login items: “" +
                                                 (config.path() / "blocked" / "autostart" / "quillvesper.desktop").string() +
                                                 "” couldn't be written (not a directory).");
    }
    EXPECT_FALSE(blockedLaunch.isEnabled());

    // An entry that cannot be removed (here a folder in its place, with something in it).
    writeFile(entry() / "inside", "x");
    EXPECT_THROW(items.unregisterItem(), LoginItemError);

    // A control character, a byte that is not UTF-8 and a percent sign: none of these paths can be
    // written into Exec, so registering must throw before any file appears.
    for (const char* program : {"/opt/line\nbreak/q", "/opt/not-utf8-\xff/q", "/opt/100%/q"}) {
        XdgAutostartLoginItems unnamable(config.path() / "other" / "quillvesper.desktop", program);
        EXPECT_THROW(unnamable.registerItem(), LoginItemError) << program;
        EXPECT_FALSE(fs::exists(config.path() / "other" / "quillvesper.desktop")) << program;
    }
}

// A program path and the exact Exec value expected for it, quotes included.
struct ExecCase {
    const char* program;
    const char* exec;
};

// Two layers of escaping apply. For /opt/$HOME/q, quoting gives \$HOME, and the escaping of string
// values then doubles the backslash to \\$HOME. A backslash in the path becomes two and then four.
// The other shell characters in the last case need nothing more than the surrounding quotes.
TEST(DesktopEntryExecTest, QuotesThePathByTheDesktopEntryRules) {
    const std::vector<ExecCase> cases{
        {"/usr/bin/quillvesper", R"("/usr/bin/quillvesper")"},
        {"/opt/my apps/quillvesper", R"("/opt/my apps/quillvesper")"},
        {"/opt/$HOME/q", R"("/opt/\\$HOME/q")"},
        {"/opt/say \"hi\"/q", R"("/opt/say \\"hi\\"/q")"},
        {"/opt/back\\slash/q", R"("/opt/back\\\\slash/q")"},
        {"/opt/`tick`/q", R"("/opt/\\`tick\\`/q")"},
        {"/opt/it's;&|<>~*?#()/q", R"("/opt/it's;&|<>~*?#()/q")"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopEntryExec(c.program), std::optional<std::string>(c.exec)) << c.program;
    EXPECT_EQ(desktopEntryExec(""), std::nullopt);
    // A percent sign starts a field code in Exec: %f, for instance, stands for a file to open, so
    // such a path would not reach the program as written.
    for (const char* unnamable : {"/opt/tab\there", "/opt/line\nbreak", "/opt/100%/q", "/opt/q%f", "/opt/\xff"})
        EXPECT_EQ(desktopEntryExec(unnamable), std::nullopt) << unnamable;
}

// The entry's Exec line, run as the desktop runs it, starts exactly the named program however
// awkward its path.
TEST(XdgAutostartLaunchTest, GioLaunchStartsTheProgramTheEntryNames) {
    coreApplication();
    for (const char* folder : {"plain", "with space", "say \"hi\"", "$HOME and ${X}", "back\\slash",
                               "`tick`", "it's;&|<>~*?#()", "ünïcödé"}) {
        TempDir dir;
        const fs::path program = dir.path() / folder / "agent";
        const fs::path marker = dir.path() / "started";
        // The script writes its own path and the number of its arguments. A path split at a space
        // or expanded by mistake would start nothing or give a different text.
        writeFile(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$QV_TEST_MARKER\"\n");
        // The script needs the execute permission to be started at all.
        fs::permissions(program, fs::perms::owner_all);
        XdgAutostartLoginItems items(dir.path() / "autostart" / "quillvesper.desktop", program.string());
        items.registerItem();

        const ToolRun validation =
            run(QStringLiteral("desktop-file-validate"), {QString::fromStdString(items.entry().string())});
        EXPECT_EQ(validation.exitCode, 0) << folder << ": " << validation.output;

        // Set in this process because the variable is inherited by gio and, through it, by the
        // script.
        qputenv("QV_TEST_MARKER", QByteArray::fromStdString(marker.string()));
        const ToolRun launched = run(QStringLiteral("gio"), {QStringLiteral("launch"),
                                                          QString::fromStdString(items.entry().string())});
        EXPECT_EQ(launched.exitCode, 0) << folder << ": " << launched.output;
        // gio may return before the script has run, so the marker is waited for. The size is
        // checked too, since the shell creates the file before printf fills it.
        ASSERT_TRUE(runUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 10s))
            << folder << ": the program did not start within 10 seconds; gio said: " << launched.output;
        // For the folder "with space" this is the full path ending in /with space/agent, then |0:
        // one unbroken path and no arguments.
        EXPECT_EQ(readFile(marker), program.string() + "|0") << folder;
    }
}

}  // namespace
}  // namespace qv::test
