#include <gtest/gtest.h>

#include "core/claude/DesktopSession.h"
#include "platform/ActivationTokens.h"
#include "tests/support/ClaudeControlHarness.h"

namespace qv::test {
namespace {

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

class ClaudeControlDesktopTest : public ::testing::Test, protected ClaudeControlHarness {
protected:
    // A control built for the session, as the agent builds its one.
    void use(SessionFacts facts) {
        control.reset();
        desktop = std::make_unique<DesktopSession>(DesktopAbilities(facts), defaults, processes, &tokens);
        control = std::make_unique<ClaudeControl>(ports(), ClaudeControlCollaborators{&store, desktop.get()}, systemRoot);
    }
    const ResolvedProfile work{"work", temp.str() + "/c", temp.str() + "/a"};
    FakeActivationTokens tokens;
    std::unique_ptr<DesktopSession> desktop;
    std::unique_ptr<ClaudeControl> control;
};

TEST_F(ClaudeControlDesktopTest, OnWaylandACopyIsStartedThroughXWaylandAfterItsOwnArguments) {
    installClaude();
    use(xwayland);

    EXPECT_TRUE(control->launch(work, {"claude://open"}));
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].arguments,
              (std::vector<std::string>{"--user-data-dir=" + work.appDir, "claude://open", "--ozone-platform=x11"}));

    // The option off, or an X11 session: nothing is added.
    desktop->setThroughXWayland(false);
    EXPECT_TRUE(control->launch(work));
    use(x11);
    desktop->setThroughXWayland(true);
    EXPECT_TRUE(control->launch(work));
    ASSERT_EQ(launcher.launches.size(), 3u);
    EXPECT_EQ(launcher.launches[1].arguments, std::vector<std::string>{"--user-data-dir=" + work.appDir});
    EXPECT_EQ(launcher.launches[2].arguments, std::vector<std::string>{"--user-data-dir=" + work.appDir});
}

TEST_F(ClaudeControlDesktopTest, ANativeWaylandCopyIsFocusedByStartingItAgainWithAnActivationToken) {
    installClaude();
    use(xwayland);
    desktop->setThroughXWayland(false);
    tokens.token = "token-1";
    const auto app = runCopy(700, work.appDir);  // started outside the agent: Wayland by itself
    accessibility.addWindow(700);                 // whatever the window list says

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
    processes.add(701, executable, {"--user-data-dir=" + work.appDir, "--ozone-platform=x11"});
    const auto app = workspace.addApplication(701, executable);
    const WindowRef window = accessibility.addWindow(701);

    std::optional<bool> result;
    control->focus(work, [&](bool raised) { result = raised; });

    EXPECT_EQ(result, true);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(accessibility.window(window).raises, 1);
    EXPECT_EQ(tokens.requests, 0);
}

TEST_F(ClaudeControlDesktopTest, WithoutATokenTheDefaultCopyStartsAgainUntouched) {
    installClaude();
    use(xwayland);
    desktop->setThroughXWayland(false);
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
    const std::vector<ProfileInfo> infos = {
        {{"default", "/c0", "/a0"}, true, 712},
        {work, true, 710},
        {{"personal", "/c", "/p"}, true, 711},
        {{"spare", "/c2", "/s"}, false, std::nullopt},
    };

    std::vector<std::string> kept;
    for (const auto& info : desktop->withReachableWindows(infos)) kept.push_back(info.profile.name);
    EXPECT_EQ(kept, (std::vector<std::string>{"work", "spare"}));
    // "default" never has a tag, so only personal is named.
    const auto note = desktop->settingsNote(infos);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->starts_with("No window tag for personal: it runs as a native Wayland window")) << *note;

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
    desktop->setDisplacedTags({"work"});
    EXPECT_EQ(told, 1);
    const auto note = desktop->settingsNote(infos);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->starts_with("The window manager or another program moved the tag of work")) << *note;

    desktop->setDisplacedTags({});
    EXPECT_EQ(told, 2);
    EXPECT_EQ(desktop->settingsNote(infos), std::nullopt);
}

}  // namespace
}  // namespace qv::test
