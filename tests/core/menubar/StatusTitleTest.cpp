/*
 * Checks how the menu bar title and its tooltip depend on which profiles run. The first test
 * drives a whole harness: profiles are made, some are started, and a reconciliation then refreshes
 * the status item that is compared. The second calls StatusTitle::forInfos directly, because it
 * needs two names picked for their colour.
 */
#include <gtest/gtest.h>

#include "core/menubar/StatusTitle.h"
#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

TEST(StatusTitle, RunsAndTooltipPerNumberRunning) {
    // Expected values are functions of the names, which are read from the harness once it is up.
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        int running;
        std::vector<TitleRun> (*runs)(const std::vector<std::string>& names);
        std::optional<std::string> (*toolTip)(const std::vector<std::string>& names);
    };
    // One running profile shows a dot and its name without a tooltip; with three, the title keeps
    // just the dots and the names move to the tooltip.
    const Case cases[] = {
        {0, [](const auto&) { return std::vector<TitleRun>{}; },
         [](const auto&) { return std::optional<std::string>("Claude not running"); }},
        {1,
         [](const auto& n) {
             return std::vector<TitleRun>{{"\u25CF ", ProfileColor::dotColor(n[0], false)},
                                          {n[0], std::nullopt}};
         },
         [](const auto&) { return std::optional<std::string>(); }},
        {3,
         [](const auto& n) {
             return std::vector<TitleRun>{{"\u25CF", ProfileColor::dotColor(n[0], false)},
                                          {"\u25CF", ProfileColor::dotColor(n[1], false)},
                                          {"\u25CF", ProfileColor::dotColor(n[2], false)}};
         },
         [](const auto& n) { return std::optional<std::string>(n[0] + ", " + n[1] + ", " + n[2]); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        MenuBarHarness h;
        for (const std::string name : {"work", "home", "play"}) h.profile(name);
        h.start();
        // Run the first c.running of the list after "default"; the last-active profile plays no part.
        std::vector<std::string> running;
        for (int i = 0; i < c.running; ++i) running.push_back(h.names()[i + 1]);
        for (const auto& name : running) h.run(name);
        h.manageWindow.profilesChanged();  // any reconciliation will do

        EXPECT_EQ(h.statusItem.title, c.runs(running));
        EXPECT_EQ(h.statusItem.toolTip, c.toolTip(running));
    }
}

TEST(StatusTitle, NamesSharingAHueShowTheSameDot) {
    // With only 360 hues, trying names soon finds one with the hue of "a".
    std::string first = "a", second;
    // "a" has hue index 340, so the loop ends at the first of "p0", "p1", ... whose hash also
    // leaves 340 modulo 360.
    for (int i = 0; second.empty(); ++i) {
        const std::string candidate = "p" + std::to_string(i);
        if (ProfileColor::fnv1aHash(candidate) % 360 == ProfileColor::fnv1aHash(first) % 360)
            second = candidate;
    }
    const std::vector<ProfileInfo> infos{{{first, "/c1", "/a1"}, true, 1}, {{second, "/c2", "/a2"}, true, 2}};
    const auto title = StatusTitle::forInfos(infos, true);
    // Stops here on a wrong count, because the next line indexes both runs.
    ASSERT_EQ(title.runs.size(), 2u);
    EXPECT_EQ(title.runs[0].color, title.runs[1].color);
    EXPECT_EQ(title.toolTip, first + ", " + second);
}

}  // namespace
}  // namespace qv::test
