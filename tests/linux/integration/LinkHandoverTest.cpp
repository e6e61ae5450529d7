// claude: links handed to the stand-in's copies in each Linux layout, through the real
// launcher, process table and window activations.

#include <algorithm>
#include <filesystem>

#include "DesktopFixture.h"
#include "core/links/LinkDispatcher.h"
#include "core/live/ActivationHistory.h"
#include "linux/system/SteadyClock.h"
#include "tests/support/FakeProfileChooser.h"
#include "tests/support/FakeStatusItem.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Outcome = LinkResult::Outcome;

class LinkHandoverTest : public DesktopTest, public ::testing::WithParamInterface<Layout> {
protected:
    LinkHandoverTest() : DesktopTest(GetParam()) {}

    static std::function<bool(const json&)> linksAre(std::vector<std::string> links) {
        return [links](const json& r) { return r.value("links", json::array()) == json(links); };
    }

    // A launcher script may put arguments of its own first; the agent's come last, as given.
    static bool endsWith(const json& arguments, const std::vector<std::string>& tail) {
        const auto all = arguments.get<std::vector<std::string>>();
        return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - tail.size());
    }

    SteadyClock clock;
    FakeProfileChooser chooser;
    FakeAppearance appearance;
    ActivationHistory history{workspace, store, claude, clock};
    LinkDispatcher dispatcher{{store, claude, chooser, appearance, clock}, &history};
};

TEST_P(LinkHandoverTest, LinkStartsDefaultThenReachesTheCopyActiveLastVerbatim) {
    const std::string signIn = "claude://login/x?code=1";
    EXPECT_EQ(dispatcher.open(signIn), (LinkResult{Outcome::startedDefault, "default", ""}));
    const json first = waitForRecord(defaultDataDir(), linksAre({signIn}));
    EXPECT_TRUE(endsWith(first["arguments"], {signIn})) << first["arguments"];
    const xcb_window_t defaultWindow = waitForManagedWindow(defaultDataDir());

    const ResolvedProfile work = createProfile("work", homePath() + "/work code", homePath() + "/work app");
    ASSERT_TRUE(claude.launch(work));
    const xcb_window_t workWindow = waitForManagedWindow(work.appDir);
    ASSERT_NE(defaultWindow, workWindow);

    // The user works in work's window, which then asks to sign in.
    std::vector<bool> focused;
    claude.focus(work, [&](bool done) { focused.push_back(done); });
    ASSERT_TRUE(runUntil([&] { return history.lastActivation("work").has_value(); }, 5s))
        << "no activation of work's copy was seen";

    const std::string second = "claude://login/x?code=2";
    const std::string risky = "claude://x/$(touch${IFS}" + homePath() + "/pwned);`id`|&'\"*?~#!<>";
    // One after the other: two processes handing links over at once may arrive in either order.
    EXPECT_EQ(dispatcher.open(second), (LinkResult{Outcome::handedOver, "work", ""}));
    waitForRecord(work.appDir, linksAre({second}));
    EXPECT_EQ(dispatcher.open(risky), (LinkResult{Outcome::handedOver, "work", ""}));
    const json handed = waitForRecord(work.appDir, linksAre({second, risky}));
    ASSERT_EQ(handed["handedOver"].size(), 2u);
    EXPECT_TRUE(endsWith(handed["handedOver"][0], {"--user-data-dir=" + work.appDir, second})) << handed;
    EXPECT_TRUE(endsWith(handed["handedOver"][1], {"--user-data-dir=" + work.appDir, risky})) << handed;
    EXPECT_EQ(record(defaultDataDir()).value()["links"], json::array({signIn}));
    EXPECT_FALSE(std::filesystem::exists(homePath() + "/pwned"));
    EXPECT_TRUE(chooser.shown.empty());

    // The processes that handed the links over have ended; the two copies remain.
    const bool settled = runUntil(
        [&] {
            launcher.reapExited();
            return claude.runningInstances().size() == 2;
        },
        5s);
    EXPECT_TRUE(settled) << claude.runningInstances().size() << " copies running";
    EXPECT_EQ(claude.pidFor(work), handed["pid"].get<Pid>());
    EXPECT_EQ(claude.pidFor(store.defaultProfile()), first["pid"].get<Pid>());
}

INSTANTIATE_TEST_SUITE_P(Layouts, LinkHandoverTest,
                         ::testing::Values(Layout::package, Layout::launcher, Layout::appImage, Layout::bundle),
                         [](const auto& info) { return layoutName(info.param); });

}  // namespace
}  // namespace qv::test
