/*
 * Checks how Claude Desktop copies are started, focused and described to the user when the desktop
 * session is X11 or Wayland. A test picks the session with use(), which builds a DesktopSession
 * and a ClaudeControl on top of the harness's fakes, then sets the session's options and calls
 * launch or focus. What happened is read back from the fakes: recorded launches, window raises,
 * token requests and stored defaults. Since use() replaces the DesktopSession, options and
 * observers have to be set after it, while the fakes and whatever they recorded carry over from
 * one use() to the next within a test.
 */
#include <gtest/gtest.h>

#include "core/claude/DesktopSession.h"
#include "platform/ActivationTokens.h"
#include "tests/support/ClaudeControlHarness.h"

namespace qv::test {
namespace {

// Answers at once with whatever `token` holds, which is nothing until a test sets it, and counts
// the requests so that a test can also show that none was made.
struct FakeActivationTokens : ActivationTokens {
    std::optional<std::string> requestToken() override {
        ++requests;
        return token;
    }
    std::optional<std::string> token;
    int requests = 0;
};

constexpr SessionFacts xwayland{true, true, false, true};
constexpr SessionFacts x11{false, true, false};

// The order of the members matters: the session is given the address of `tokens` and the control a
// plain pointer to the session, so each is declared after what it points to and destroyed before
// it. `work` can use `temp` because the harness, as a base class, is constructed first.
class ClaudeControlDesktopTest : public ::testing::Test, protected ClaudeControlHarness {
protected:
    // A control built for the session, as the agent builds its one.
    void use(SessionFacts facts) {
        // The old control goes first: it was given a raw pointer to the session that the next line
        // destroys.
        control.reset();
        desktop = std::make_unique<DesktopSession>(DesktopAbilities(facts), defaults, processes, &tokens);
        control = std::make_unique<ClaudeControl>(ports(), ClaudeControlCollaborators{desktop.get()}, systemRoot);
    }
    const ResolvedProfile work{"work", temp.str() + "/c", temp.str() + "/a"};
    FakeActivationTokens tokens;
    std::unique_ptr<DesktopSession> desktop;
    std::unique_ptr<ClaudeControl> control;
};

TEST_F(ClaudeControlDesktopTest, OnWaylandACopyIsStartedThroughXWaylandAfterItsOwnArguments) {
    installClaude();
    use(xwayland);
    desktop->identity().setEnabled(false);  // its own argument is another test's

    // The URL stands for the launch's own arguments: the platform switch is expected after both it
    // and --user-data-dir=.
    EXPECT_TRUE(control->launch(work, {"claude://open"}));
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].arguments,
              (std::vector<std::string>{"--user-data-dir=" + work.appDir, "claude://open", "--ozone-platform=x11"}));

    // The option off, or an X11 session: nothing is added.
    desktop->setThroughXWayland(false);
    EXPECT_TRUE(control->launch(work));
    // The new session still has the identity off, because that choice is kept in `defaults`, which
    // outlives it. With it on, the X11 launch below would carry --class= as well.
    use(x11);
    // Turned on again on purpose: under X11 even the enabled option must add nothing.
    desktop->setThroughXWayland(true);
    EXPECT_TRUE(control->launch(work));
    ASSERT_EQ(launcher.launches.size(), 3u);
    EXPECT_EQ(launcher.launches[1].arguments, std::vector<std::string>{"--user-data-dir=" + work.appDir});
    EXPECT_EQ(launcher.launches[2].arguments, std::vector<std::string>{"--user-data-dir=" + work.appDir});
}

// Each profile's copies carry its application id: in CHROME_DESKTOP always, as --class= where the
// copy runs through X11; "default" and every profile with the option off start untouched.
TEST_F(ClaudeControlDesktopTest, ACopyCarriesItsProfilesApplicationIdAsItsSessionReadsIt) {
    const ResolvedProfile untouched{"default", temp.str() + "/dc", temp.str() + "/da"};
    const std::string workClass = "--class=quillvesper.claude-work";
    const std::string x11Argument = "--ozone-platform=x11";
    struct Case {
        SessionFacts session;
        bool throughXWayland;
        bool identities;
        const ResolvedProfile* profile;
        std::vector<std::string> arguments;  // after --user-data-dir=
        bool variable;
    };
    // The two options work separately. In the second row both apply, so the switch comes first and
    // the class after it; in the third the copy is native, so there are no extra arguments but
    // CHROME_DESKTOP is still set. In the last row "default" gets the switch, which depends on the
    // session, but no identity, which depends on the profile.
    const std::vector<Case> cases = {
        {x11, true, true, &work, {workClass}, true},
        {xwayland, true, true, &work, {x11Argument, workClass}, true},
        {xwayland, false, true, &work, {}, true},  // a native Wayland copy reads the variable only
        {x11, true, false, &work, {}, false},
        {xwayland, false, false, &work, {}, false},
        {x11, true, true, &untouched, {}, false},
        {xwayland, true, true, &untouched, {x11Argument}, false},
    };
    installClaude();
    // The agent has a CHROME_DESKTOP of its own here, so that each row shows whether it was
    // replaced or left alone.
    launcher.environment = {{"PATH", "/usr/bin"}, {"CHROME_DESKTOP", "claude-desktop.desktop"}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        use(c.session);
        desktop->setThroughXWayland(c.throughXWayland);
        desktop->identity().setEnabled(c.identities);
        // The launcher is shared by all rows; without this the count of one launch below would
        // fail from the second row on.
        launcher.launches.clear();

        ASSERT_TRUE(control->launch(*c.profile));
        ASSERT_EQ(launcher.launches.size(), 1u);
        const auto& launch = launcher.launches[0];
        std::vector<std::string> arguments = launch.arguments;
        // Only `work` is started with a data folder. Its argument is checked and taken off, so
        // that the rest compares directly with the row; "default" must match as it stands.
        if (c.profile == &work) {
            ASSERT_FALSE(arguments.empty());
            EXPECT_EQ(arguments.front(), "--user-data-dir=" + work.appDir);
            arguments.erase(arguments.begin());
        }
        EXPECT_EQ(arguments, c.arguments);
        // The agent's own value is replaced, never doubled; without an identity it is left as it was.
        const Environment environment = launch.environment.value_or(launcher.environment);
        const auto values = std::count_if(environment.begin(), environment.end(),
                                          [](const auto& entry) { return entry.first == "CHROME_DESKTOP"; });
        EXPECT_EQ(values, 1);
        const auto found = std::find_if(environment.begin(), environment.end(),
                                        [](const auto& entry) { return entry.first == "CHROME_DESKTOP"; });
        ASSERT_NE(found, environment.end());
        // The variable holds the application id with ".desktop" added, whereas --class= holds the
        // bare id.
        EXPECT_EQ(found->second, c.variable ? "quillvesper.claude-work.desktop" : "claude-desktop.desktop");
    }
}

TEST_F(ClaudeControlDesktopTest, TurningTheIdentitiesOnOrOffIsToldOnlyWhenItChanges) {
    use(x11);
    int told = 0;
    desktop->identity().setObserver([&] { ++told; });
    EXPECT_TRUE(desktop->identity().enabled());  // on by default
    // Setting the value it already has must not reach the observer; only the two real changes
    // below count, giving 1 and then 2.
    desktop->identity().setEnabled(true);
    EXPECT_EQ(told, 0);
    desktop->identity().setEnabled(false);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(desktop->identity().enabled());
    // The choice is written to the defaults as well, which is how a session built later finds it.
    EXPECT_EQ(defaults.boolean(DesktopIdentity::enabledKey), false);
    desktop->identity().setEnabled(true);
    EXPECT_EQ(told, 2);
}

TEST_F(ClaudeControlDesktopTest, ANativeWaylandCopyIsFocusedByStartingItAgainWithAnActivationToken) {
    installClaude();
    use(xwayland);
    // The option is on unless turned off, and would add --ozone-platform=x11 to the second start,
    // which is expected to have the data folder as its only argument.
    desktop->setThroughXWayland(false);
    tokens.token = "token-1";
    const auto app = runCopy(700, work.appDir);  // started outside the agent: Wayland by itself
    accessibility.addWindow(700);                 // whatever the window list says

    // Starts empty, so that a callback that never ran differs from one that reported false. It is
    // checked right after focus(), so the answer has to arrive before that call returns.
    std::optional<bool> result;
    control->focus(work, [&](bool raised) { result = raised; });

    EXPECT_EQ(result, true);
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{"--user-data-dir=" + work.appDir});
    ASSERT_TRUE(launcher.launches[0].environment);
    const auto& environment = *launcher.launches[0].environment;
    EXPECT_NE(std::find(environment.begin(), environment.end(),
                        std::pair<std::string, std::string>{"XDG_ACTIVATION_TOKEN", "token-1"}),
              environment.end());
    EXPECT_EQ(app->activations, 0);  // nothing asked of the X11 side
    EXPECT_EQ(tokens.requests, 1);
}

TEST_F(ClaudeControlDesktopTest, ACopyThroughXWaylandIsFocusedThroughItsWindowAndNotStartedAgain) {
    installClaude();
    use(xwayland);
    const std::string executable = claude.binaryPath();
    // The session may be Wayland, but this copy's own arguments say that it runs through X11, so
    // its window can be raised directly. Compare the copy in the test above, which has no such
    // argument.
    processes.add(701, executable, {"--user-data-dir=" + work.appDir, "--ozone-platform=x11"});
    const auto app = workspace.addApplication(701, executable);
    const WindowRef window = accessibility.addWindow(701);

    std::optional<bool> result;
    control->focus(work, [&](bool raised) { result = raised; });

    EXPECT_EQ(result, true);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(accessibility.window(window).raises, 1);
    // A token is only of use to a new start, so none may be asked for here.
    EXPECT_EQ(tokens.requests, 0);
}

TEST_F(ClaudeControlDesktopTest, WithoutATokenTheDefaultCopyStartsAgainUntouched) {
    installClaude();
    use(xwayland);
    desktop->setThroughXWayland(false);
    // No data folder, as the default copy runs, and `tokens.token` stays unset, so the request
    // yields nothing. The second start must then look like a plain one: no arguments and no
    // environment of its own.
    runCopy(702, std::nullopt);

    std::optional<bool> result;
    control->focus(ResolvedProfile{"default", home.currentUserHome() + "/.claude", home.currentUserHome() + "/.config/Claude"},
                 [&](bool raised) { result = raised; });

    EXPECT_EQ(result, true);
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_TRUE(launcher.launches[0].arguments.empty());
    EXPECT_EQ(launcher.launches[0].environment, std::nullopt);
}

TEST_F(ClaudeControlDesktopTest, OnlyCopiesWithX11WindowsGetTagsAndTheSettingsLineNamesTheOthers) {
    installClaude();
    use(xwayland);
    const std::string executable = claude.binaryPath();
    processes.add(710, executable, {"--user-data-dir=" + work.appDir, "--ozone-platform=x11"});
    processes.add(711, executable, {"--user-data-dir=/p"});
    processes.add(712, executable, {});
    // One profile of each sort: "default" and "personal" run without the X11 switch, "work" runs
    // with it, and "spare" has no process at all.
    const std::vector<ProfileInfo> infos = {
        {{"default", "/c0", "/a0"}, true, 712},
        {work, true, 710},
        {{"personal", "/c", "/p"}, true, 711},
        {{"spare", "/c2", "/s"}, false, std::nullopt},
    };

    std::vector<std::string> kept;
    for (const auto& info : desktop->withReachableWindows(infos)) kept.push_back(info.profile.name);
    // "spare" stays although it has no window: only running copies known to be native Wayland are
    // dropped, here 712 and 711.
    EXPECT_EQ(kept, (std::vector<std::string>{"work", "spare"}));
    // "default" never has a tag, so only personal is named.
    const auto note = desktop->settingsNote(infos);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->starts_with("No window tag for personal: it runs as a native Wayland window")) << *note;

    // The same processes under X11: the missing switch no longer means a native Wayland window, so
    // the whole list is kept and there is nothing to note.
    use(x11);
    EXPECT_EQ(desktop->withReachableWindows(infos).size(), infos.size());
    EXPECT_EQ(desktop->settingsNote(infos), std::nullopt);
}

TEST_F(ClaudeControlDesktopTest, TagsMovedAwayJoinTheSettingsLineAndTellItsObserverOnlyOfAChange) {
    use(x11);
    int told = 0;
    desktop->setSettingsNoteObserver([&] { ++told; });
    const std::vector<ProfileInfo> infos = {{work, true, 710}};

    desktop->setDisplacedTags({"work"});
    // The same list again is no change, so the count stays at 1.
    desktop->setDisplacedTags({"work"});
    EXPECT_EQ(told, 1);
    const auto note = desktop->settingsNote(infos);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->starts_with("The window manager or another program moved the tag of work")) << *note;

    // An empty list takes the line away, which is a change too and is told once more.
    desktop->setDisplacedTags({});
    EXPECT_EQ(told, 2);
    EXPECT_EQ(desktop->settingsNote(infos), std::nullopt);
}

}  // namespace
}  // namespace qv::test
