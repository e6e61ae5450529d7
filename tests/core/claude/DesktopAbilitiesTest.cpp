/*
 * Builds DesktopAbilities from hand-written session facts and checks what follows from them: the
 * kind of desktop, whether a copy of Claude gets X11 windows, which launch arguments it is given
 * and what the settings line says. The same three sessions run through most tests, with odd
 * combinations written out where they are needed. No display is touched, since the facts are plain
 * values. The notes are mostly compared as whole sentences, so a change of wording has to be made
 * here too.
 */
#include "core/claude/DesktopAbilities.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// The facts go by position. As the cases below show, the first marks a Wayland session, the second
// an X server, the third quillvesper itself running on X although Wayland was asked for, and the
// fourth a compositor that can be reached.
constexpr SessionFacts x11{false, true, false};
constexpr SessionFacts xwayland{true, true, false, true};
constexpr SessionFacts waylandOnly{true, false, false, true};

// With both systems present only an explicit "x11" gives X11 windows; nothing chosen, "auto" and
// "wayland" all leave the copy native. Without an X server even "x11" does not help, and without a
// compositor no choice is needed.
TEST(DesktopAbilitiesTest, TheKindOfDesktopAndWhetherACopysWindowsAreX11Windows) {
    const std::optional<std::string> none;
    const struct {
        SessionFacts facts;
        DesktopKind kind;
        std::optional<std::string> chosen;
        bool x11Windows;
    } cases[] = {
        {x11, DesktopKind::x11, none, true},
        {x11, DesktopKind::x11, "wayland", true},  // Chromium falls back to X11 without Wayland
        {xwayland, DesktopKind::waylandWithXWayland, none, false},
        {xwayland, DesktopKind::waylandWithXWayland, "auto", false},
        {xwayland, DesktopKind::waylandWithXWayland, "wayland", false},
        {xwayland, DesktopKind::waylandWithXWayland, "x11", true},
        {waylandOnly, DesktopKind::waylandWithoutX, "x11", false},
        {SessionFacts{false, false, false}, DesktopKind::x11, none, true},
        // A session that calls itself Wayland with no compositor to reach: Chromium uses X11.
        {SessionFacts{true, true, false, false}, DesktopKind::waylandWithXWayland, none, true},
    };
    for (const auto& c : cases) {
        const DesktopAbilities abilities(c.facts);
        EXPECT_EQ(abilities.kind(), c.kind);
        EXPECT_EQ(abilities.copyHasX11Windows(c.chosen), c.x11Windows)
            << int(c.kind) << " chosen " << c.chosen.value_or("(nothing)");
    }
}

TEST(DesktopAbilitiesTest, CopiesGoThroughXWaylandOnlyWhereThatIsAChoiceAndTheOptionIsOn) {
    // This is the spelling CommandLine reads back as platform "x11", so a copy started with it is
    // later recognised as having X11 windows.
    const std::vector<std::string> ozone{"--ozone-platform=x11"};
    EXPECT_EQ(DesktopAbilities(xwayland).launchArguments(true), ozone);
    EXPECT_TRUE(DesktopAbilities(xwayland).launchArguments(false).empty());
    EXPECT_TRUE(DesktopAbilities(x11).launchArguments(true).empty());
    EXPECT_TRUE(DesktopAbilities(waylandOnly).launchArguments(true).empty());
    EXPECT_TRUE(DesktopAbilities(xwayland).offersThroughXWayland());
    EXPECT_FALSE(DesktopAbilities(x11).offersThroughXWayland());
    EXPECT_FALSE(DesktopAbilities(waylandOnly).offersThroughXWayland());
    // An X server is present but no compositor is reachable, so copies use X11 anyway and the
    // argument is left out even with the option on.
    EXPECT_TRUE(DesktopAbilities(SessionFacts{true, true, false, false}).launchArguments(true).empty());
}

TEST(DesktopAbilitiesTest, OnlyAnX11SessionReportsTheKeysOfAChoiceInThePanelsMenu) {
    EXPECT_TRUE(DesktopAbilities(x11).panelMenuReportsModifiers());
    EXPECT_FALSE(DesktopAbilities(xwayland).panelMenuReportsModifiers());
    EXPECT_FALSE(DesktopAbilities(waylandOnly).panelMenuReportsModifiers());
}

// The first argument lists copies without a tag, the second says whether the XWayland option is
// on. No note at all, rather than an empty one, is returned when there is nothing to say.
TEST(DesktopAbilitiesTest, TheSettingsLineSaysOnceWhatCannotWorkAndWhy) {
    const std::vector<std::string> none;
    EXPECT_EQ(DesktopAbilities(x11).settingsNote(none, true), std::nullopt);
    EXPECT_EQ(DesktopAbilities(xwayland).settingsNote(none, true), std::nullopt);

    // The option is already on, so the advice is only to quit and start again; with it off, the
    // next case first asks to turn it on. One name takes "it runs", several take "they run".
    EXPECT_EQ(DesktopAbilities(xwayland).settingsNote({"work"}, true),
              "No window tag for work: it runs as a native Wayland window, which quillvesper cannot place or "
              "raise; it is brought to the front by starting it again. Quit it and start it from quillvesper to "
              "run it through XWayland.");
    EXPECT_EQ(DesktopAbilities(xwayland).settingsNote({"work", "home", "play"}, false),
              "No window tag for work, home and play: they run as native Wayland windows, which quillvesper "
              "cannot place or raise; they are brought to the front by starting them again. Turn on \u201CRun "
              "Claude Desktop through XWayland\u201D and start them again from quillvesper to give them a tag.");
    // Without an X server nothing is said per copy: no copy has a tag.
    EXPECT_EQ(DesktopAbilities(waylandOnly).settingsNote({"work"}, true),
              "This Wayland session has no XWayland, so quillvesper cannot see Claude's windows: window tags are "
              "not shown, and a running profile is brought to the front by starting it again.");
    // This note appears with no copies listed, because it concerns quillvesper's own window.
    EXPECT_EQ(DesktopAbilities(SessionFacts{true, true, true, true}).settingsNote(none, true),
              "quillvesper itself runs through XWayland although QT_QPA_PLATFORM asks for Wayland: its window "
              "work needs X11.");
}

// The third argument names copies whose tags were moved away. It is independent of the first, so
// both sentences can appear in one note.
TEST(DesktopAbilitiesTest, TagsMovedAwayAreNamedInOneSentenceAfterWhatCannotWorkAtAll) {
    const std::vector<std::string> none;
    EXPECT_EQ(DesktopAbilities(x11).settingsNote(none, true, {"work"}),
              "The window manager or another program moved the tag of work away from its window, so quillvesper "
              "hides it until work starts again.");
    EXPECT_EQ(DesktopAbilities(x11).settingsNote(none, true, {"work", "home", "play"}),
              "The window manager or another program moved the tags of work, home and play away from their "
              "windows, so quillvesper hides them until those profiles start again.");
    const auto both = DesktopAbilities(xwayland).settingsNote({"home"}, true, {"work"});
    // Stops the test here if there is no note, since the lines below dereference it.
    ASSERT_TRUE(both);
    EXPECT_EQ(both->find("No window tag for home"), 0u);
    // The leading space in the searched text checks that the second sentence is set apart from the
    // one before it.
    EXPECT_NE(both->find(" The window manager or another program moved the tag of work"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
