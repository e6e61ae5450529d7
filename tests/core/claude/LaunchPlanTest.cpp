// The whole of what a start carries out, for the starts the agent makes.
#include <gtest/gtest.h>

#include "core/claude/DesktopSession.h"
#include "tests/support/ClaudeControlHarness.h"

namespace qv::test {
namespace {

constexpr SessionFacts x11Session{false, true, false, false};
constexpr SessionFacts waylandSession{true, true, false, true};

const Environment agentEnvironment{{"PATH", "/usr/bin"}, {"CLAUDE_CONFIG_DIR", "/agent/own"}, {"LANG", "C.UTF-8"}};

struct PlanCase {
    const char* name;
    const char* profile;  // "default" or "work"
    SessionFacts session;
    std::vector<std::string> extra;  // what the start adds, a link say
    // What is expected; "{exe}", "{code}" and "{app}" stand for the installed program and the
    // work profile's folders.
    std::vector<std::string> arguments;
    std::optional<Environment> environment;
    bool makesFolders;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

std::string filled(std::string text, const std::string& code, const std::string& app) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{code}", code}, {"{app}", app}})
        if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
    return text;
}

class LaunchPlanTest : public ::testing::TestWithParam<PlanCase>, protected ClaudeControlHarness {};

TEST_P(LaunchPlanTest, TheLauncherIsGivenTheWholePlan) {
    const PlanCase& c = GetParam();
    const std::string executable = installClaude();
    launcher.environment = agentEnvironment;
    const ResolvedProfile work = store.create("work", temp.str() + "/work/code dir", temp.str() + "/work/App Data");
    const ResolvedProfile profile = std::string(c.profile) == "default" ? store.defaultProfile() : work;
    DesktopSession session(DesktopAbilities(c.session), defaults, processes);
    ClaudeControl control(ports(), {&session}, systemRoot);

    ASSERT_TRUE(control.launch(profile, c.extra));

    LaunchPlan expected{executable, {}, c.environment, {}};
    for (const auto& argument : c.arguments) expected.arguments.push_back(filled(argument, work.codeDir, work.appDir));
    if (expected.environment)
        for (auto& [name, value] : *expected.environment) value = filled(value, work.codeDir, work.appDir);
    if (c.makesFolders) expected.foldersToCreate = {work.codeDir, work.appDir};
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0], expected);
}

// The profile's copy carries its desktop identity too: its application id in CHROME_DESKTOP, and
// as its window class, last, since copies run through X11 here.
const Environment workEnvironment{{"PATH", "/usr/bin"},
                                  {"CLAUDE_CONFIG_DIR", "{code}"},
                                  {"LANG", "C.UTF-8"},
                                  {"CHROME_DESKTOP", "quillvesper.claude-work.desktop"}};

INSTANTIATE_TEST_SUITE_P(
    Starts, LaunchPlanTest,
    ::testing::Values(
        PlanCase{"defaultUntouched", "default", x11Session, {}, {}, std::nullopt, false},
        PlanCase{"profile", "work", x11Session, {}, {"--user-data-dir={app}", "--class=quillvesper.claude-work"},
                 workEnvironment, true},
        PlanCase{"defaultOnWayland", "default", waylandSession, {}, {"--ozone-platform=x11"}, std::nullopt, false},
        PlanCase{"profileOnWayland", "work", waylandSession, {},
                 {"--user-data-dir={app}", "--ozone-platform=x11", "--class=quillvesper.claude-work"}, workEnvironment,
                 true},
        PlanCase{"linkToDefault", "default", x11Session, {"claude://claude.ai/new?q=a b"},
                 {"claude://claude.ai/new?q=a b"}, std::nullopt, false},
        PlanCase{"linkToProfileOnWayland", "work", waylandSession, {"claude://claude.ai/new"},
                 {"--user-data-dir={app}", "claude://claude.ai/new", "--ozone-platform=x11",
                  "--class=quillvesper.claude-work"},
                 workEnvironment, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A start that hands over to a running copy carries a variable of its own, last, in place of
// any the agent has under that name; only that start has it.
TEST(PlanLaunch, AVariableOfTheStartsOwnGoesLast) {
    const LaunchSetting setting{"/usr/bin/claude-desktop",
                                {{"XDG_ACTIVATION_TOKEN", "stale"}, {"PATH", "/usr/bin"}},
                                {"--ozone-platform=x11"}};
    const ResolvedProfile untouched{"default", "/h/.claude", "/h/.config/Claude"};
    const ResolvedProfile work{"work", "/h/w/code", "/h/w/app"};
    const LaunchRequest withToken{{}, std::pair<std::string, std::string>{"XDG_ACTIVATION_TOKEN", "t-1"}};

    EXPECT_EQ(planLaunch(untouched, setting, withToken),
              (LaunchPlan{"/usr/bin/claude-desktop",
                          {"--ozone-platform=x11"},
                          Environment{{"PATH", "/usr/bin"}, {"XDG_ACTIVATION_TOKEN", "t-1"}},
                          {}}));
    EXPECT_EQ(planLaunch(work, setting, withToken),
              (LaunchPlan{"/usr/bin/claude-desktop",
                          {"--user-data-dir=/h/w/app", "--ozone-platform=x11"},
                          Environment{{"PATH", "/usr/bin"}, {"CLAUDE_CONFIG_DIR", "/h/w/code"},
                                      {"XDG_ACTIVATION_TOKEN", "t-1"}},
                          {"/h/w/code", "/h/w/app"}}));
    EXPECT_EQ(planLaunch(untouched, setting), (LaunchPlan{"/usr/bin/claude-desktop", {"--ozone-platform=x11"}}));
}

}  // namespace
}  // namespace qv::test
