/*
 * Opens the status item's menu through the fake and compares the items with descriptions built by
 * hand. Tests change the process table, the store or the fake's modifier support, then open the
 * menu again, since opening is what makes the controller reconcile and rebuild. The harness's
 * lookups, such as profileItem and itemTitled, open the menu anew on each call, so they show the
 * state of that moment. Picks and closes finish their work on mainQueue, which must run before
 * their result is checked.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

class StatusMenuTest : public ::testing::Test, protected MenuBarHarness {};

// An expected line that cannot be chosen: disabled, with the action left at its default.
MenuItem text(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

// An expected item that can be chosen. Fields not set here keep MenuItem's defaults, so comparing
// whole items also catches an unexpected image, tick or tooltip.
MenuItem action(std::string title, MenuAction what, std::optional<KeyEquivalent> key = std::nullopt) {
    MenuItem item;
    item.title = std::move(title);
    item.action = what;
    item.keyEquivalent = std::move(key);
    return item;
}

// The expected dot in its light-mode colour. Alpha is replaced, not multiplied: 1.0 for a running
// profile, 0.3 for a stopped one.
ImageDescription dot(const std::string& name, double alpha) {
    Color colour = ProfileColor::dotColor(name, false);
    colour.alpha = alpha;
    return {ImageDescription::Kind::dot, 10, colour, false};
}

TEST_F(StatusMenuTest, ContentsAndOrderWithOneOfTwoRunning) {
    run("default");
    profile("work");
    start();

    // The title carries the mark because "default" is last active on a fresh start;
    // representedObject keeps the bare name, which is what identifies the profile.
    MenuItem defaultItem = action("default  \u21C6", MenuAction::pick);
    defaultItem.representedObject = "default";
    defaultItem.image = dot("default", 1.0);
    defaultItem.checked = true;
    defaultItem.toolTip = "Running \u2014 click to focus\n\u21C6 marks the profile picked or started last";

    MenuItem workItem = action("work", MenuAction::pick);
    workItem.representedObject = "work";
    workItem.image = dot("work", 0.3);
    workItem.toolTip = "Click to switch \u2022 Shift-click to open alongside";

    // The submenu entry has neither dot, tick nor mark, though the same profile's main item has
    // them.
    MenuItem closeDefault = action("default", MenuAction::closeProfile);
    closeDefault.representedObject = "default";
    MenuItem close;
    close.title = "Close Profile";
    close.submenu = std::vector<MenuItem>{closeDefault};

    const std::vector<MenuItem> expected{
        text("1 profile running"),
        MenuItem::separator(),
        text("\u21E7-click to open alongside"),
        MenuItem::separator(),
        defaultItem,
        workItem,
        MenuItem::separator(),
        action("Manage Profiles\u2026", MenuAction::openManageWindow, KeyEquivalent{",", true}),
        close,
        MenuItem::separator(),
        action("About quillvesper", MenuAction::showAbout),
        MenuItem::separator(),
        action("Quit Claude", MenuAction::quitClaude),
        action("Quit quillvesper", MenuAction::quitSelf, KeyEquivalent{"q", true}),
    };
    const auto& items = statusItem.open();
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same position.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], expected[i]) << "item " << i;
}

TEST_F(StatusMenuTest, HeaderCountsTheRunningProfiles) {
    const std::pair<int, std::string> cases[] = {{0, "Claude not running"},
                                                 {1, "1 profile running"},
                                                 {2, "2 profiles running"},
                                                 {3, "3 profiles running"}};
    for (const auto& [count, header] : cases) {
        SCOPED_TRACE(header);
        // A harness of its own for each case, since copies started for one count would still run
        // in the next.
        MenuBarHarness h;
        const std::string names[] = {"default", "work", "home"};
        for (const auto& name : names) h.profile(name);
        // Starts the first count names, so 2 means "default" and "work". With 0 the start-up
        // picker appears and is cancelled.
        for (int i = 0; i < count; ++i) h.run(names[i]);
        h.start();
        const auto& items = h.statusItem.open();
        EXPECT_EQ(items[0].title, header);
        EXPECT_FALSE(items[0].enabled);
        EXPECT_EQ(items[0].action, MenuAction::none);
    }
}

TEST_F(StatusMenuTest, MenuIsRebuiltFromAFreshReconcileOnEveryOpening) {
    profile("work");
    start();
    EXPECT_FALSE(profileItem("work").checked);
    // Changes the process table without telling the controller; the tick below can come only from
    // the reconcile on opening.
    const auto work = run("work");
    EXPECT_TRUE(profileItem("work").checked);
    exit(work);
    EXPECT_FALSE(profileItem("work").checked);
    // The same number of items each time: emptied before it is filled.
    EXPECT_EQ(statusItem.open().size(), 14u);
}

TEST_F(StatusMenuTest, NothingRunningGivesFadedDotsAndADisabledNoneRunning) {
    profile("work");
    start();
    for (const std::string name : {"default", "work"}) {
        const auto item = profileItem(name);
        EXPECT_FALSE(item.checked);
        EXPECT_DOUBLE_EQ(item.image->color.alpha, 0.3);
        // "default" is the last-active profile on a fresh start, and its mark is explained.
        EXPECT_EQ(item.toolTip, name == "default" ? "Click to switch \u2022 Shift-click to open alongside\n"
                                                    "\u21C6 marks the profile picked or started last"
                                                  : "Click to switch \u2022 Shift-click to open alongside");
    }
    const auto close = itemTitled("Close Profile");
    // The parent stays enabled with nothing to close, so the submenu can be opened and its
    // disabled line read.
    EXPECT_TRUE(close.enabled);
    ASSERT_TRUE(close.submenu.has_value());
    EXPECT_EQ(*close.submenu, std::vector<MenuItem>{text("(none running)")});
}

TEST_F(StatusMenuTest, AMenuThatCannotSeeShiftOffersOpenAlongsideForTheStoppedProfiles) {
    statusItem.reportsModifiers = false;
    run("home");
    profile("work");
    // Finds the profile that run("home") has already created, so no second one is made.
    profile("home");
    profile("spare");
    start();
    const auto& items = statusItem.open();
    EXPECT_EQ(items[2], text("Open Alongside \u25B8 to open alongside"));
    // No item promises what Shift does.
    for (const MenuItem& item : items)
        EXPECT_EQ(item.toolTip.value_or("").find("Shift"), std::string::npos) << item.title;
    EXPECT_EQ(profileItem("work").toolTip, "Click to switch \u2022 Open Alongside to open alongside");
    const auto close = std::find_if(items.begin(), items.end(), [](const MenuItem& i) { return i.title == "Close Profile"; });
    ASSERT_NE(close, items.end());
    // Guards the dereference below: the item found could be the last one.
    ASSERT_NE(close + 1, items.end());
    const MenuItem& alongside = *(close + 1);
    EXPECT_EQ(alongside.title, "Open Alongside");
    EXPECT_TRUE(alongside.enabled);
    EXPECT_EQ(alongside.action, MenuAction::none) << "it only opens its submenu";
    // The stopped profiles in the store's order (the profile files as the directory lists them).
    std::vector<MenuItem> expected;
    for (const std::string& name : names()) {
        // "home" runs, so it is left out; of the four profiles, the three stopped ones remain.
        if (name == "home") continue;
        MenuItem entry = action(name, MenuAction::openAlongside);
        entry.representedObject = name;
        expected.push_back(entry);
    }
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_TRUE(alongside.submenu.has_value());
    EXPECT_EQ(*alongside.submenu, expected);

    // With "home" already running, this leaves none of the four stopped.
    for (const std::string name : {"default", "work", "spare"}) run(name);
    EXPECT_EQ(*itemTitled("Open Alongside").submenu, std::vector<MenuItem>{text("(none stopped)")});

    // Changed after start-up: the wording and the extra submenu are chosen again on each opening.
    statusItem.reportsModifiers = true;
    const auto& plain = statusItem.open();
    EXPECT_EQ(plain[2], text("\u21E7-click to open alongside"));
    EXPECT_TRUE(std::none_of(plain.begin(), plain.end(), [](const MenuItem& i) { return i.title == "Open Alongside"; }))
        << "offered where Shift is seen";
}

TEST_F(StatusMenuTest, SubmenuListsTheRunningProfilesInListOrder) {
    profile("work");
    profile("home");
    profile("play");
    start();
    // Run the second and the fourth of the list.
    const auto order = names();
    // Started after start(), so the submenu below depends on the reconcile done by opening the
    // menu.
    run(order[1]);
    run(order[3]);
    const auto close = itemTitled("Close Profile");
    ASSERT_EQ(close.submenu->size(), 2u);
    EXPECT_EQ((*close.submenu)[0].title, order[1]);
    EXPECT_EQ((*close.submenu)[1].title, order[3]);
    for (const auto& item : *close.submenu) {
        EXPECT_EQ(item.action, MenuAction::closeProfile);
        // Title and name agree, so the last-active mark is never added to a title here.
        EXPECT_EQ(item.representedObject, item.title);
        EXPECT_FALSE(item.image.has_value());
        EXPECT_FALSE(item.checked);
    }
}

TEST_F(StatusMenuTest, LastActiveMarkMovesWithEveryPickWhetherOrNotItRuns) {
    profile("work");
    start();
    EXPECT_EQ(profileItem("default").title, "default  \u21C6");
    EXPECT_EQ(profileItem("work").title, "work");

    // Opening alongside counts as a pick, so the mark moves although "default" was not asked to
    // quit.
    choose(profileItem("work"), /*alongside=*/true);
    mainQueue.runUntilIdle();
    EXPECT_EQ(profileItem("default").title, "default");
    EXPECT_EQ(profileItem("work").title, "work  \u21C6");
    // The explanation goes with the mark.
    const std::string explained = "\u21C6 marks the profile picked or started last";
    EXPECT_EQ(profileItem("default").toolTip.value_or("").find(explained), std::string::npos);
    EXPECT_TRUE(profileItem("work").toolTip.value_or("").ends_with("\n" + explained)) << *profileItem("work").toolTip;

    // Closing does not move it, and it stays after the profile stops.
    choose(closeItem("work"));
    // The pretend copy ends on the quit request and leaves the process table, so the close can
    // finish while the queue runs.
    mainQueue.runUntilIdle();
    EXPECT_FALSE(isRunning("work"));
    EXPECT_EQ(profileItem("work").title, "work  \u21C6");
}

TEST_F(StatusMenuTest, ACollisionKeepsTheLastGoodList) {
    run("default");
    const auto work = profile("work");
    start();
    // The new file claims the code directory of "work" but a desktop directory of its own, so the
    // code path alone collides.
    writeProfileFile("home", work.codeDir, store.root() + "/data/home/app");
    const auto& items = statusItem.open();
    // A copy was running at start-up, so no picker was shown and the one alert comes from the
    // collision.
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(items[0].title, "1 profile running");
    // Two pick items, "default" and "work": "home" is not added, and "work" is not dropped for
    // sharing its directory.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const MenuItem& i) { return i.action == MenuAction::pick; }),
              2);
}

}  // namespace
}  // namespace qv::test
