/*
 * Pins down how a tag's look and place turn into stored settings and back. The enum texts are
 * matched to the letter, and a setting that is missing, unknown or of the wrong kind yields a
 * default instead of an error. Placement is kept per profile in keys that end in the profile's
 * name; only the insets have a second, global key to try before the default. The tests either put
 * raw values into a fake store and load them, or save and inspect the raw values.
 */
#include <gtest/gtest.h>

#include "core/tags/WindowOverlayCorner.h"
#include "core/tags/WindowOverlayPlacement.h"
#include "core/tags/WindowOverlayPosition.h"
#include "tests/support/FakeUserDefaults.h"

namespace qv::test {
namespace {

TEST(WindowOverlayStyleText, RoundTripsOnlyTheExactForms) {
    EXPECT_EQ(toString(WindowOverlayStyle::chip), "chip");
    EXPECT_EQ(toString(WindowOverlayStyle::dot), "dot");
    EXPECT_EQ(windowOverlayStyle("chip"), WindowOverlayStyle::chip);
    EXPECT_EQ(windowOverlayStyle("dot"), WindowOverlayStyle::dot);
    EXPECT_EQ(windowOverlayStyle("Dot"), std::nullopt);
    EXPECT_EQ(windowOverlayStyle(""), std::nullopt);
}

// The unusable values here are of three kinds: none at all, unknown text and a number. Each must
// read as chip, so a reader of the style has no failure to handle.
TEST(WindowOverlayPositionStyle, ReadsChipUnlessTheTextIsExactlyDot) {
    const std::vector<std::pair<std::optional<DefaultsValue>, WindowOverlayStyle>> cases = {
        {std::nullopt, WindowOverlayStyle::chip},
        {DefaultsValue{std::string("dot")}, WindowOverlayStyle::dot},
        {DefaultsValue{std::string("chip")}, WindowOverlayStyle::chip},
        {DefaultsValue{std::string("Dot")}, WindowOverlayStyle::chip},
        {DefaultsValue{std::string("circle")}, WindowOverlayStyle::chip},
        {DefaultsValue{1.0}, WindowOverlayStyle::chip},
    };
    for (const auto& [stored, expected] : cases) {
        FakeUserDefaults defaults;
        if (stored) defaults.values["WindowOverlayStyle"] = *stored;
        EXPECT_EQ(WindowOverlayPosition(defaults).style(), expected);
    }
}

// The same position object must see the value changed from outside, so it may not cache what it
// wrote; each style() call goes back to the store.
TEST(WindowOverlayPositionStyle, StoresTheTextFormAndReadsItBackAfresh) {
    FakeUserDefaults defaults;
    WindowOverlayPosition position(defaults);
    position.setStyle(WindowOverlayStyle::dot);
    EXPECT_EQ(std::get<std::string>(defaults.values.at("WindowOverlayStyle")), "dot");
    EXPECT_EQ(position.style(), WindowOverlayStyle::dot);
    defaults.values["WindowOverlayStyle"] = std::string("chip");  // changed behind its back
    EXPECT_EQ(position.style(), WindowOverlayStyle::chip);
}

// One table ties each corner's text to both directions of the conversion and to its two side
// tests. The last two lookups show that neither other capitals nor the mere beginning of a form is
// accepted.
TEST(WindowOverlayCornerText, HasTheFourFormsAndTheirSides) {
    struct Case {
        WindowOverlayCorner corner;
        const char* text;
        bool top;
        bool left;
    };
    for (const Case c : {Case{WindowOverlayCorner::topLeft, "topLeft", true, true},
                         Case{WindowOverlayCorner::topRight, "topRight", true, false},
                         Case{WindowOverlayCorner::bottomLeft, "bottomLeft", false, true},
                         Case{WindowOverlayCorner::bottomRight, "bottomRight", false, false}}) {
        EXPECT_EQ(toString(c.corner), c.text);
        EXPECT_EQ(windowOverlayCorner(c.text), c.corner);
        EXPECT_EQ(WindowOverlayCorners::isTop(c.corner), c.top) << c.text;
        EXPECT_EQ(WindowOverlayCorners::isLeft(c.corner), c.left) << c.text;
    }
    EXPECT_EQ(windowOverlayCorner("TopRight"), std::nullopt);
    EXPECT_EQ(windowOverlayCorner("top"), std::nullopt);
}

// The y axis points up here. A corner counts as left only with x below 300 and as top only with y
// above 350: (300, 400) is top but not left, giving topRight, while (120, 350) is left but not
// top, giving bottomLeft. So a point on a centre line still has exactly one corner.
TEST(WindowOverlayCornerNearest, SplitsAtTheCentreWithTheCentreLinesGoingRightAndBottom) {
    const Rect rect{{100, 200}, {400, 300}};  // centre (300, 350)
    struct Case {
        Point point;
        WindowOverlayCorner expected;
    };
    for (const Case c : {Case{{120, 480}, WindowOverlayCorner::topLeft},
                         Case{{480, 480}, WindowOverlayCorner::topRight},
                         Case{{120, 220}, WindowOverlayCorner::bottomLeft},
                         Case{{480, 220}, WindowOverlayCorner::bottomRight},
                         Case{{300, 400}, WindowOverlayCorner::topRight},   // on the vertical centre line
                         Case{{300, 350}, WindowOverlayCorner::bottomRight},  // on both centre lines
                         Case{{120, 350}, WindowOverlayCorner::bottomLeft}})
        EXPECT_EQ(WindowOverlayCorners::nearest(c.point, rect), c.expected) << c.point.x << "," << c.point.y;
}

TEST(WindowOverlayPlacementLoad, NothingStoredGivesTheDefaults) {
    FakeUserDefaults defaults;
    const auto placement = WindowOverlayPlacement::load(defaults, "work");
    EXPECT_EQ(placement.corner, WindowOverlayCorner::topRight);
    EXPECT_EQ(placement.insetX, 8);
    EXPECT_EQ(placement.insetY, 6);
    EXPECT_FALSE(placement.isVertical);
    EXPECT_EQ(placement, WindowOverlayPlacement{});
}

// Each field is loaded by itself: the bad corner text costs only the corner, while 15, 25 and the
// vertical flag are kept.
TEST(WindowOverlayPlacementLoad, AnUnknownCornerFallsBackAndTheOtherFieldsStillLoad) {
    FakeUserDefaults defaults;
    defaults.values["WindowOverlayCorner.work"] = std::string("middle");
    defaults.values["WindowOverlayInsetX.work"] = 15.0;
    defaults.values["WindowOverlayInsetY.work"] = 25.0;
    defaults.values["WindowOverlayVertical.work"] = true;
    const auto placement = WindowOverlayPlacement::load(defaults, "work");
    EXPECT_EQ(placement, (WindowOverlayPlacement{WindowOverlayCorner::topRight, 15, 25, true}));
}

// An inset is looked up in its own key, then in the global one, then taken from the default, and a
// value that is not a number is skipped like a missing one. Text 12 with a global 20 gives 20;
// without a global it gives 8 for x or 6 for y. Loading checks no range, so -3 and 5000 come
// through.
TEST(WindowOverlayPlacementLoad, InsetsPassOverWrongKindsToTheGlobalKeysThenTheDefaults) {
    struct Case {
        const char* what;
        std::optional<DefaultsValue> own;
        std::optional<DefaultsValue> global;
        // An expected -1 stands for the default of whichever inset is being tested, since the two
        // differ; a case that really expects -1 cannot be written in this table.
        double expected;
    };
    const std::vector<Case> cases = {
        {"own number", DefaultsValue{12.0}, DefaultsValue{20.0}, 12},
        {"global serves a profile without its own", std::nullopt, DefaultsValue{20.0}, 20},
        {"text 12 is passed over", DefaultsValue{std::string("12")}, DefaultsValue{20.0}, 20},
        {"text, then no global", DefaultsValue{std::string("12")}, std::nullopt, -1},
        {"a date is passed over", DefaultsValue{Date{5}}, std::nullopt, -1},
        {"global of the wrong kind too", std::nullopt, DefaultsValue{std::string("20")}, -1},
        {"negative kept", DefaultsValue{-3.0}, std::nullopt, -3},
        {"oversized kept", DefaultsValue{5000.0}, std::nullopt, 5000},
    };
    for (const auto& c : cases) {
        for (const bool horizontal : {true, false}) {
            FakeUserDefaults defaults;
            const std::string own = horizontal ? "WindowOverlayInsetX.work" : "WindowOverlayInsetY.work";
            const std::string global = horizontal ? "WindowOverlayRightInset" : "WindowOverlayTopInset";
            if (c.own) defaults.values[own] = *c.own;
            if (c.global) defaults.values[global] = *c.global;
            const auto placement = WindowOverlayPlacement::load(defaults, "work");
            const double fallback = horizontal ? 8 : 6;
            const double expected = c.expected == -1 ? fallback : c.expected;
            EXPECT_EQ(horizontal ? placement.insetX : placement.insetY, expected) << c.what;
            // The other inset is untouched by this one's keys.
            EXPECT_EQ(horizontal ? placement.insetY : placement.insetX, horizontal ? 6 : 8) << c.what;
        }
    }
}

TEST(WindowOverlayPlacementLoad, TheGlobalInsetServesEveryProfileWithoutItsOwn) {
    FakeUserDefaults defaults;
    defaults.values["WindowOverlayRightInset"] = 20.0;
    defaults.values["WindowOverlayInsetX.home"] = 3.0;
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "work").insetX, 20);
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "play").insetX, 20);
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "home").insetX, 3);
}

// The profile name goes into the key as it is, space and capitals included, so names that differ
// only in case have separate settings.
TEST(WindowOverlayPlacementLoad, KeysTakeTheNameUnchangedAndAreNotShared) {
    FakeUserDefaults defaults;
    defaults.values["WindowOverlayCorner.Work Stuff"] = std::string("bottomLeft");
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "Work Stuff").corner, WindowOverlayCorner::bottomLeft);
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "work stuff").corner, WindowOverlayCorner::topRight);
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "Work").corner, WindowOverlayCorner::topRight);
}

TEST(WindowOverlayPlacementSave, WritesTheFourKeysWithTheirKindsAndLoadsBackTheSame) {
    FakeUserDefaults defaults;
    // Both global keys are filled first, one with an unusable text, to show that saving writes
    // only the profile's own keys: the count of 6 below is these two plus four.
    defaults.values["WindowOverlayRightInset"] = 20.0;
    defaults.values["WindowOverlayTopInset"] = std::string("x");
    // The 0 matters: it has to load back as 0 and not pass for a missing inset, which would give
    // the global 20.
    const WindowOverlayPlacement placement{WindowOverlayCorner::bottomLeft, 0, 44.5, true};
    placement.save(defaults, "work");

    EXPECT_EQ(defaults.values.size(), 6u);
    EXPECT_EQ(std::get<std::string>(defaults.values.at("WindowOverlayCorner.work")), "bottomLeft");
    EXPECT_EQ(std::get<double>(defaults.values.at("WindowOverlayInsetX.work")), 0);
    EXPECT_EQ(std::get<double>(defaults.values.at("WindowOverlayInsetY.work")), 44.5);
    EXPECT_EQ(std::get<bool>(defaults.values.at("WindowOverlayVertical.work")), true);
    EXPECT_EQ(std::get<double>(defaults.values.at("WindowOverlayRightInset")), 20);
    EXPECT_EQ(std::get<std::string>(defaults.values.at("WindowOverlayTopInset")), "x");
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "work"), placement);
}

}  // namespace
}  // namespace qv::test
