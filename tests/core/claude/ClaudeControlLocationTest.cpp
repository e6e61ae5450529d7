#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/ClaudeControlHarness.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// An executable file at the path, with its folders.
std::string makeProgram(const std::string& path, const std::string& contents = "\x7f" "ELF") {
    // The folders come first, as ofstream creates none and would fail silently. The default
    // contents are the first bytes of an ELF file, written as two literals because E is a hex
    // digit and would be read into the escape.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << contents;
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// A program in an Electron program folder: resources/app.asar beside it.
std::string makeElectronProgram(const std::string& path) {
    makeProgram(path);
    makeProgram(fs::path(path).parent_path().string() + "/resources/app.asar", "asar");
    return path;
}

// A Flatpak installation at `root` holding Claude Desktop as Flatpak deploys an application, and
// its exported launcher, whose path is returned. `program` says what the command is: a link into
// the application's files, a script that execs the program there, or missing.
std::string makeFlatpak(const std::string& root, const std::string& command = "claude-desktop",
                        const std::string& metadata = "", const std::string& program = "link") {
    const std::string id = "com.anthropic.Claude";
    const std::string app = root + "/app/" + id;
    const std::string deployment = app + "/x86_64/stable/0123abcd";
    fs::create_directories(deployment + "/export/bin");
    fs::create_directory_symlink("x86_64/stable", app + "/current");
    fs::create_directory_symlink("0123abcd", app + "/x86_64/stable/active");
    std::ofstream(deployment + "/metadata") << metadata;
    makeElectronProgram(deployment + "/files/lib/claude/claude-desktop");
    fs::create_directories(deployment + "/files/bin");
    if (program == "link")
        fs::create_symlink("../lib/claude/claude-desktop", deployment + "/files/bin/claude-desktop");
    else if (program == "script")
        makeProgram(deployment + "/files/bin/claude-desktop",
                    "#!/bin/sh\nexport TMPDIR=\"$XDG_RUNTIME_DIR/app/$FLATPAK_ID\"\n"
                    "exec /app/lib/claude/claude-desktop \"$@\"\n");
    const std::string flags = command.empty() ? "" : " --command=" + command;
    makeProgram(deployment + "/export/bin/" + id,
                "#!/bin/sh\nexec /usr/bin/flatpak run --branch=stable --arch=x86_64" + flags + " " + id + " \"$@\"\n");
    fs::create_directories(root + "/exports/bin");
    fs::create_symlink("../../app/" + id + "/current/active/export/bin/" + id, root + "/exports/bin/" + id);
    return root + "/exports/bin/" + id;
}

class ClaudeControlLocationTest : public ::testing::Test, protected ClaudeControlHarness {};

TEST_F(ClaudeControlLocationTest, RememberedPathIsUsed) {
    const std::string bundle = makeBundle(temp.str() + "/Elsewhere/Claude.app");
    defaults.set("ClaudeAppPath", bundle);

    EXPECT_EQ(claude.appPath(), bundle);
    EXPECT_EQ(claude.binaryPath(), bundle + "/Contents/MacOS/Claude");
    EXPECT_TRUE(claude.isInstalled());
}

TEST_F(ClaudeControlLocationTest, StaleRememberedPathFallsBackToHomeApplications) {
    const std::string stale = temp.str() + "/Gone/Claude.app";
    defaults.set("ClaudeAppPath", stale);
    const std::string homeBundle = makeBundle(home.currentUserHome() + "/Applications/Claude.app");

    EXPECT_EQ(claude.appPath(), homeBundle);
    EXPECT_TRUE(claude.isInstalled());
    // Falling back leaves the remembered path as it was, stale or not.
    EXPECT_EQ(defaults.string("ClaudeAppPath"), stale);
}

TEST_F(ClaudeControlLocationTest, NothingInstalledAnswersTheSystemLocation) {
    // A path comes back even with nothing there, so isInstalled and not appPath tells whether
    // anything was found.
    EXPECT_EQ(claude.appPath(), systemRoot + "/Applications/Claude.app");
    EXPECT_FALSE(claude.isInstalled());
}

TEST_F(ClaudeControlLocationTest, TheFirstCandidateHoldingAProgramWins) {
    const std::string h = home.currentUserHome();
    const std::string onPath = temp.str() + "/path/bin";
    launcher.environment = {{"PATH", temp.str() + "/path/empty:relative/bin:" + onPath}};
    const auto fresh = [&] { return std::make_unique<ClaudeControl>(ports(), ClaudeControlCollaborators{}, systemRoot); };
    // Each step adds a place that comes earlier in the order, which then wins.
    struct Step {
        std::string install;  // the file made executable, or the Flatpak installation made
        std::string found;    // the installation's path
        InstallationKind kind;
    };
    const std::vector<Step> steps = {
        {h + "/Applications/Claude.app/Contents/MacOS/Claude", h + "/Applications/Claude.app", InstallationKind::bundle},
        {systemRoot + "/Applications/Claude.app/Contents/MacOS/Claude", systemRoot + "/Applications/Claude.app",
         InstallationKind::bundle},
        {h + "/.nix-profile/bin/claude-desktop", h + "/.nix-profile/bin/claude-desktop", InstallationKind::executable},
        {systemRoot + "/var/lib/flatpak", systemRoot + "/var/lib/flatpak/exports/bin/com.anthropic.Claude",
         InstallationKind::forkingLauncher},
        {h + "/.local/share/flatpak", h + "/.local/share/flatpak/exports/bin/com.anthropic.Claude",
         InstallationKind::forkingLauncher},
        {h + "/.local/bin/claude-desktop.AppImage", h + "/.local/bin/claude-desktop.AppImage",
         InstallationKind::appImage},
        {h + "/Applications/Claude-1.0.AppImage", h + "/Applications/Claude-1.0.AppImage", InstallationKind::appImage},
        {systemRoot + "/opt/claude-desktop/claude-desktop", systemRoot + "/opt/claude-desktop/claude-desktop",
         InstallationKind::executable},
        {systemRoot + "/opt/Claude/claude", systemRoot + "/opt/Claude/claude", InstallationKind::executable},
        {onPath + "/claude-desktop", onPath + "/claude-desktop", InstallationKind::executable},
        {systemRoot + "/usr/lib/claude-desktop-unofficial/claude-desktop", "", InstallationKind::executable},
    };
    makeProgram(h + "/Applications/Notes.AppImage");  // not Claude's
    makeProgram(onPath + "/claude");                   // Claude Code's command line
    makeProgram(systemRoot + "/opt/Other/claude");      // not an install of Claude
    for (const Step& step : steps) {
        if (step.install.ends_with("/flatpak"))
            makeFlatpak(step.install);
        else
            makeProgram(step.install);
        if (step.found.empty()) continue;
        const auto control = fresh();
        EXPECT_EQ(control->appPath(), step.found);
        EXPECT_EQ(control->installation().kind, step.kind) << step.found;
        EXPECT_TRUE(control->isInstalled()) << step.found;
    }
    // The community package is found through its launcher in /usr/bin.
    makeProgram(systemRoot + "/usr/bin/claude-desktop-unofficial",
                "#!/bin/bash\n\"" + systemRoot + "/usr/lib/claude-desktop-unofficial/claude-desktop\" \"$@\" &\nwait\n");
    const auto community = fresh();
    EXPECT_EQ(community->installation().kind, InstallationKind::forkingLauncher);
    EXPECT_EQ(community->binaryPath(), systemRoot + "/usr/lib/claude-desktop-unofficial/claude-desktop");

    // The official package: its program folder even when the launcher in /usr/bin is missing,
    // and the launcher when it is there.
    makeProgram(systemRoot + "/usr/lib/claude-desktop/claude-desktop");
    EXPECT_EQ(fresh()->appPath(), systemRoot + "/usr/lib/claude-desktop/claude-desktop");
    fs::create_directory_symlink("../lib/claude-desktop/claude-desktop", systemRoot + "/usr/bin/claude-desktop");
    EXPECT_EQ(claude.appPath(), systemRoot + "/usr/bin/claude-desktop");
    EXPECT_EQ(claude.installation().kind, InstallationKind::executable);
    EXPECT_EQ(claude.installation().launchPath, systemRoot + "/usr/bin/claude-desktop");
    EXPECT_EQ(claude.binaryPath(), fs::canonical(systemRoot + "/usr/lib/claude-desktop/claude-desktop").string());
}

// A Flatpak copy's program lies in its sandbox's /app, where the kernel reports it; the export
// runs flatpak, whose own processes (and other applications' sandboxes) are never Claude's.
TEST_F(ClaudeControlLocationTest, AFlatpakExportIsStartedAsItIsAndRecognisedByItsProgramInTheSandbox) {
    struct Case {
        std::string description;
        std::string command;   // the export's --command= (empty: none)
        std::string metadata;  // the deployment's metadata
        std::string program;   // what files/bin/claude-desktop is: "link", "script" or "missing"
        std::optional<std::string> executable;
    };
    const std::vector<Case> cases = {
        {"a linked command", "claude-desktop", "", "link", "/app/lib/claude/claude-desktop"},
        {"the default command", "", "[Application]\nname=com.anthropic.Claude\ncommand=claude-desktop\n", "link",
         "/app/lib/claude/claude-desktop"},
        {"a wrapper script", "claude-desktop", "", "script", "/app/lib/claude/claude-desktop"},
        {"no program", "claude-desktop", "", "missing", std::nullopt},
        {"no command at all", "", "[Application]\nname=com.anthropic.Claude\n", "link", std::nullopt},
        // Read as GLib reads the file: white space around lines, keys and values does not count,
        // and a header is the whole line.
        {"a command written loosely", "", "  [Application]\r\nname=com.anthropic.Claude\r\ncommand = claude-desktop \r\n",
         "link", "/app/lib/claude/claude-desktop"},
        {"a command under another header", "", "[Application] Extra\ncommand=claude-desktop\n", "link", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string installation = temp.str() + "/" + c.program + std::to_string(&c - cases.data());
        const std::string exported = makeFlatpak(installation, c.command, c.metadata, c.program);
        const auto found = inspectInstallation(systemFiles(), exported, {});
        ASSERT_EQ(found.has_value(), c.executable.has_value()) << c.description;
        if (!found) continue;
        EXPECT_EQ(found->kind, InstallationKind::forkingLauncher) << c.description;
        EXPECT_EQ(found->launchPath, exported) << c.description;
        EXPECT_EQ(found->executable, *c.executable) << c.description;
        EXPECT_TRUE(found->sandboxed) << c.description;
        EXPECT_TRUE(found->mayRunExecutable(*c.executable)) << c.description;
        EXPECT_FALSE(found->mayRunExecutable("/usr/bin/flatpak")) << c.description;
    }
}

// Claude Desktop installed while the agent runs is found by the next question that needs it;
// one that is found stays, whatever appears meanwhile.
TEST_F(ClaudeControlLocationTest, WhileNoneIsKnownTheNextQuestionLooksAgain) {
    const std::vector<std::pair<std::string, std::function<void(ClaudeControl&)>>> questions = {
        {"isInstalled", [](ClaudeControl& control) { control.isInstalled(); }},
        {"runningInstances", [](ClaudeControl& control) { control.runningInstances(); }},
    };
    const std::string package = systemRoot + "/usr/lib/claude-desktop/claude-desktop";
    const std::string image = home.currentUserHome() + "/Applications/Claude-2.0.AppImage";
    for (const auto& [question, ask] : questions) {
        fs::remove_all(systemRoot);
        fs::remove_all(home.currentUserHome() + "/Applications");
        ClaudeControl control(ports(), {}, systemRoot);
        ask(control);
        EXPECT_FALSE(control.isInstalled()) << question;

        makeElectronProgram(image);
        ask(control);
        EXPECT_EQ(control.appPath(), image) << question;

        // A place earlier in the order is not looked at while the image is there.
        makeElectronProgram(package);
        ask(control);
        EXPECT_EQ(control.appPath(), image) << question;

        // Removed: the next question finds what is left.
        fs::remove(image);
        ask(control);
        EXPECT_EQ(control.appPath(), package) << question;
        EXPECT_TRUE(control.isInstalled()) << question;
    }
}

TEST_F(ClaudeControlLocationTest, AnExecWrapperIsStartedAsItIsAndRecognisedByItsProgram) {
    // Nix's wrapper execs the program; Debian's names it through variables. Both keep the pid.
    const std::string program = makeProgram(temp.str() + "/store/abc-claude/lib/claude-desktop/claude-desktop");
    const std::string inner = makeProgram(temp.str() + "/store/abc-claude/bin/claude-desktop",
                                          "#!/bin/sh\nAPPNAME=claude-desktop\nLIBDIR=" + temp.str() +
                                              "/store/abc-claude/lib/$APPNAME\n"
                                              "echo starting &\n"
                                              "exec $LIBDIR/$APPNAME --flag \"$@\"\n");
    const std::string wrapper = makeProgram(home.currentUserHome() + "/.nix-profile/bin/claude-desktop",
                                            "#!/bin/sh\nexport LD_PRELOAD=\nexec -a claude \"" + inner + "\" \"$@\"\n");

    EXPECT_EQ(claude.installation().kind, InstallationKind::execWrapper);
    EXPECT_EQ(claude.installation().launchPath, wrapper);
    EXPECT_EQ(claude.binaryPath(), fs::canonical(program).string());

    // A script that execs nothing real is no installation.
    defaults.set("ClaudeAppPath", makeProgram(temp.str() + "/broken", "#!/bin/sh\nexec /nonexistent/claude \"$@\"\n"));
    ClaudeControl fresh(ports(), {}, systemRoot);
    EXPECT_EQ(fresh.appPath(), wrapper);
}

TEST_F(ClaudeControlLocationTest, LocationIsResolvedOncePerRun) {
    const std::string first = makeBundle(temp.str() + "/One/Claude.app");
    defaults.set("ClaudeAppPath", first);
    EXPECT_EQ(claude.appPath(), first);

    defaults.set("ClaudeAppPath", makeBundle(temp.str() + "/Two/Claude.app"));
    // The second bundle is just as valid, so getting the first one again means that the stored
    // path was not read anew.
    EXPECT_EQ(claude.appPath(), first);
}

TEST_F(ClaudeControlLocationTest, PromptShowsThePanelWithTheAgentInFront) {
    int activationsWhenShown = -1;
    // Taken while the panel is up, since a count read after the call could not show that
    // activation came first.
    openPanel.onShow = [&](const OpenPanelOptions&) { activationsWhenShown = application.activations; };
    openPanel.answers.push_back(std::nullopt);

    EXPECT_FALSE(claude.promptForAppLocation());

    ASSERT_EQ(openPanel.shown.size(), 1u);
    const auto& options = openPanel.shown[0];
    EXPECT_EQ(options.message,
              "Couldn't find Claude Desktop. Choose its program, its AppImage or its .desktop entry to continue.");
    EXPECT_EQ(options.prompt, "Choose");
    EXPECT_TRUE(options.canChooseFiles);
    EXPECT_TRUE(options.canChooseDirectories);  // a bundle is a folder
    EXPECT_FALSE(options.allowsMultipleSelection);
    EXPECT_TRUE(options.applicationsOnly);
    // Neither ~/Applications nor /usr/bin exists here: the home folder.
    EXPECT_EQ(options.initialDirectory, home.currentUserHome());
    EXPECT_EQ(activationsWhenShown, 1);
    // Cancelled: nothing stored, no alert.
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(ClaudeControlLocationTest, ThePanelStartsWhereAnInstallWouldLie) {
    // Each folder made comes earlier in the order, and then is where the panel starts.
    const std::vector<std::string> folders = {systemRoot + "/usr/lib", systemRoot + "/opt",
                                              home.currentUserHome() + "/Applications"};
    for (const auto& folder : folders) {
        // Folders of earlier rounds stay: in the last round usr/lib and opt exist too, and
        // Applications in the home folder still wins.
        fs::create_directories(folder);
        openPanel.answers.push_back(std::nullopt);
        claude.promptForAppLocation();
        EXPECT_EQ(openPanel.shown.back().initialDirectory, folder);
    }
    fs::create_directories(systemRoot + "/usr/bin");
    EXPECT_EQ(openPanel.shown.size(), folders.size());
}

TEST_F(ClaudeControlLocationTest, PickingADesktopEntryTakesItsExec) {
    const std::string program = makeElectronProgram(temp.str() + "/opt/claude/claude-desktop");
    const std::string entry = temp.str() + "/com.anthropic.Claude.desktop";
    // Exec counts in the Desktop Entry group alone, not in the action below it, and %U is a
    // placeholder that is no part of the command.
    std::ofstream(entry) << "[Desktop Entry]\nName=Claude\nExec=claude-desktop %U\n[Desktop Action New]\nExec=x\n";
    // The bare name in Exec is searched along this PATH, past a first folder that does not exist.
    launcher.environment = {{"PATH", "/nonexistent:" + temp.str() + "/opt/claude"}};
    openPanel.answers.push_back(entry);

    EXPECT_TRUE(claude.promptForAppLocation());
    EXPECT_EQ(defaults.string("ClaudeAppPath"), entry);
    EXPECT_EQ(claude.installation().launchPath, program);
    EXPECT_EQ(claude.binaryPath(), fs::canonical(program).string());
}

// A desktop entry is read as GLib reads it: white space around lines, keys and values does not
// count, a header is the whole line, and the first Exec of the main group is the one.
TEST_F(ClaudeControlLocationTest, ADesktopEntrysExecIsReadAsTheDesktopReadsIt) {
    const std::string program = makeElectronProgram(temp.str() + "/opt/claude/claude-desktop");
    const std::vector<std::string> searchPath = {temp.str() + "/opt/claude"};
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[Desktop Entry]\nExec=claude-desktop %U\nExec=nothing\n", true},
        {"# made by hand\r\n  [Desktop Entry]  \r\n\tExec = claude-desktop %U \r\n", true},
        {"[Desktop Action New]\nExec=claude-desktop\n[Desktop Entry]\nName=Claude\n", false},
        {"[Desktop Entry] Extra\nExec=claude-desktop\n", false},
        {"[Desktop Entry]\nExec[de]=claude-desktop\n", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [text, found] = cases[i];
        const std::string entry = temp.str() + "/claude" + std::to_string(i) + ".desktop";
        std::ofstream(entry) << text;
        const auto installation = inspectInstallation(systemFiles(), entry, searchPath);
        ASSERT_EQ(installation.has_value(), found) << text;
        if (found) {
            EXPECT_EQ(installation->launchPath, program) << text;
        }
    }
}

// A "desktop entry" that is a FIFO (whose open would wait for a writer forever) or a device that
// never ends is not read at all: the pick is refused like anything else that is not Claude.
TEST_F(ClaudeControlLocationTest, ADesktopEntryThatIsNoFileIsRefusedUnread) {
    const std::string fifo = temp.str() + "/claude.desktop";
    // Readable by its owner, so a refusal has to come from the kind of file and not from its
    // permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = temp.str() + "/zero.desktop";
    // A link with the right ending: the kind that is checked has to be that of its target.
    fs::create_symlink("/dev/zero", zero);
    for (const std::string& entry : {fifo, zero}) {
        openPanel.answers.push_back(entry);
        EXPECT_FALSE(claude.promptForAppLocation()) << entry;
        EXPECT_FALSE(defaults.string("ClaudeAppPath")) << entry;
    }
}

TEST_F(ClaudeControlLocationTest, PickingSomethingElseWarnsAndChangesNothing) {
    const std::string before = claude.appPath();
    const std::string notClaude = temp.str() + "/Apps/Notes.app";
    fs::create_directories(notClaude + "/Contents/MacOS");
    openPanel.answers.push_back(notClaude);

    EXPECT_FALSE(claude.promptForAppLocation());

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts.shown[0].messageText, "That doesn't look like Claude.");
    EXPECT_EQ(alerts.shown[0].informativeText,
              "Notes.app doesn't contain a Claude executable. Choose Claude Desktop's program, its AppImage or its "
              ".desktop entry.");
    EXPECT_TRUE(alerts.shown[0].buttons.empty());  // the single OK
    EXPECT_EQ(openPanel.shown.size(), 1u);
    EXPECT_FALSE(defaults.string("ClaudeAppPath"));
    EXPECT_EQ(claude.appPath(), before);
}

TEST_F(ClaudeControlLocationTest, PickingClaudeRemembersIt) {
    (void)claude.appPath();  // fill the cache first: a successful pick replaces it
    const std::string picked = makeBundle(temp.str() + "/Picked/Claude.app");
    openPanel.answers.push_back(picked);

    EXPECT_TRUE(claude.promptForAppLocation());

    EXPECT_EQ(defaults.string("ClaudeAppPath"), picked);
    EXPECT_EQ(claude.appPath(), picked);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(ClaudeControlLocationTest, OnlyClaudeAndProgramsOfItsFamilyAreTakenForIt) {
    const std::string t = temp.str();
    // A program is of the family when its folder is a Chromium or Electron program's.
    makeProgram(t + "/chromium/resources.pak", "pak");
    // The packs and the snapshot count together; the folder packless gets a snapshot alone and its
    // program is refused.
    makeProgram(t + "/chromium/v8_context_snapshot.bin", "v8");
    makeProgram(t + "/packless/snapshot_blob.bin", "v8");
    struct Case {
        std::string chosen;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {makeProgram(t + "/bin/claude"), false},                      // named so, but a bare program
        {makeProgram(t + "/packless/claude"), false},                 // a snapshot without resource packs
        {makeProgram(t + "/bin/bash", "#!/bin/sh\nexec /bin/true\n"), false},
        {makeElectronProgram(t + "/electron/claude-desktop"), true},  // resources/app.asar
        {makeProgram(t + "/chromium/claude"), true},                  // packs and a snapshot
        {makeProgram(t + "/Downloads/Claude-2.0.AppImage"), true},
        {makeBundle(t + "/Apps/Claude.app"), true},
    };
    for (const Case& c : cases) {
        // The cases share one set of fakes; without clearing, a stored path or an alert from one
        // would count in the next.
        defaults.values.clear();
        alerts.shown.clear();
        openPanel.answers.push_back(c.chosen);
        EXPECT_EQ(claude.promptForAppLocation(), c.accepted) << c.chosen;
        EXPECT_EQ(defaults.string("ClaudeAppPath").has_value(), c.accepted) << c.chosen;
        ASSERT_EQ(alerts.shown.size(), c.accepted ? 0u : 1u) << c.chosen;
        if (!c.accepted) {
            EXPECT_EQ(alerts.shown[0].messageText, "That doesn't look like Claude.");
        }
    }
}

TEST_F(ClaudeControlLocationTest, AProgramOfTheFamilyNotNamedLikeClaudeIsTakenOnceConfirmed) {
    const std::string browser = makeElectronProgram(temp.str() + "/opt/vivid/vivid");
    // Cancel is the second button and goes first: had the accepted round gone first, its stored
    // path would still be there to spoil the check after the cancel.
    for (const int response : {firstButtonResponse + 1, firstButtonResponse}) {
        alerts.shown.clear();
        alerts.answers.push_back({response, {}});
        openPanel.answers.push_back(browser);
        const bool confirmed = response == firstButtonResponse;

        EXPECT_EQ(claude.promptForAppLocation(), confirmed);

        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].messageText, "Use vivid as Claude Desktop?");
        EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Use It", "Cancel"}));
        EXPECT_EQ(defaults.string("ClaudeAppPath"), confirmed ? std::optional(browser) : std::nullopt);
    }
    EXPECT_EQ(claude.appPath(), browser);
}

TEST_F(ClaudeControlLocationTest, ARememberedProgramOfAnotherKindIsPassedOver) {
    // Remembered by an earlier version, which took any program.
    defaults.set("ClaudeAppPath", makeProgram(temp.str() + "/bin/bash", "\x7f" "ELF"));
    // Gives the lookup something to fall back on; bash has no Electron or Chromium files beside
    // it.
    const std::string homeBundle = makeBundle(home.currentUserHome() + "/Applications/Claude.app");
    EXPECT_EQ(claude.appPath(), homeBundle);
}

TEST_F(ClaudeControlLocationTest, FindingAgainForgetsTheChoiceAndLooksInTheUsualPlaces) {
    const std::string homeBundle = makeBundle(home.currentUserHome() + "/Applications/Claude.app");
    const std::string chosen = makeBundle(temp.str() + "/Elsewhere/Claude.app");
    defaults.set("ClaudeAppPath", chosen);
    ASSERT_EQ(claude.appPath(), chosen);

    claude.forgetAppLocation();

    EXPECT_EQ(claude.appPath(), homeBundle);
    EXPECT_EQ(defaults.string("ClaudeAppPath"), "");
    // Another run finds the same.
    ClaudeControl next(ports(), {}, systemRoot);
    EXPECT_EQ(next.appPath(), homeBundle);
}

}  // namespace
}  // namespace qv::test
