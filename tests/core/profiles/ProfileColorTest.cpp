#include "core/profiles/ProfileColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

constexpr double tolerance = 1e-9;

void expectColor(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.red, expected.red, 1e-6);
    EXPECT_NEAR(actual.green, expected.green, 1e-6);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-6);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

struct NameCase {
    std::string name;
    std::uint32_t hash;
    std::uint32_t hueIndex;
    Color light;
    Color dark;
};

TEST(ProfileColor, HashHueAndColourPerName) {
    const NameCase cases[] = {
        {"default", 0x933B5BDE, 174, {0.0, 0.55, 0.495}, {0.1, 1.0, 0.91}},
        {"a", 0xE40C292C, 340, {0.55, 0.0, 0.55 / 3}, {1.0, 0.1, 0.4}},
        {"", 0x811C9DC5, 61, {0.55 * (1 - 1.0 / 60), 0.55, 0.0}, {0.985, 1.0, 0.1}},
        // Every byte of the UTF-8 form counts: "é" is C3 A9.
        {"\u00e9", 0x1E9DE8C1, 297, {0.5225, 0.0, 0.55}, {0.955, 0.1, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(ProfileColor::fnv1aHash(c.name), c.hash);
        EXPECT_EQ(c.hash % 360, c.hueIndex);
        EXPECT_NEAR(ProfileColor::hue(c.name), c.hueIndex / 360.0, tolerance);
        expectColor(ProfileColor::dotColor(c.name, false), c.light);
        expectColor(ProfileColor::dotColor(c.name, true), c.dark);
    }
}

TEST(ProfileColor, HsbConversionCoversEverySector) {
    // Pure hues at full saturation and brightness, one per sector of the colour wheel.
    expectColor(ProfileColor::fromHSB(0.0, 1, 1), {1, 0, 0});
    expectColor(ProfileColor::fromHSB(1.0 / 6, 1, 1), {1, 1, 0});
    expectColor(ProfileColor::fromHSB(2.0 / 6, 1, 1), {0, 1, 0});
    expectColor(ProfileColor::fromHSB(3.0 / 6, 1, 1), {0, 1, 1});
    expectColor(ProfileColor::fromHSB(4.0 / 6, 1, 1), {0, 0, 1});
    expectColor(ProfileColor::fromHSB(5.0 / 6, 1, 1), {1, 0, 1});
    expectColor(ProfileColor::fromHSB(0.25, 0, 0.4, 0.5), {0.4, 0.4, 0.4, 0.5});
}

TEST(ProfileColor, DimmedDotKeepsTheColourAtAlphaPointThree) {
    for (const bool dark : {false, true}) {
        const auto full = ProfileColor::dotImage("work", false, dark);
        const auto dimmed = ProfileColor::dotImage("work", true, dark);
        const Color colour = ProfileColor::dotColor("work", dark);
        EXPECT_EQ(full.kind, ImageDescription::Kind::dot);
        EXPECT_EQ(full.pointSize, 10);
        EXPECT_FALSE(full.isTemplate);
        EXPECT_FALSE(dimmed.isTemplate);
        EXPECT_EQ(full.color, colour);
        expectColor(dimmed.color, {colour.red, colour.green, colour.blue, 0.3});
    }
}

TEST(ProfileColor, TextColourFollowsTheLuminanceThreshold) {
    const Color darkText{0.1, 0.1, 0.1, 1};
    const Color lightText{0.98, 0.98, 0.98, 1};
    EXPECT_EQ(ProfileColor::contrastingTextColor({1, 1, 1, 1}), darkText);
    EXPECT_EQ(ProfileColor::contrastingTextColor({0, 0, 0, 1}), lightText);
    // Strictly greater: exactly at the threshold the text stays light.
    EXPECT_EQ(ProfileColor::textColorForLuminance(0.179), lightText);
    EXPECT_EQ(ProfileColor::textColorForLuminance(0.17900001), darkText);

    // Profile colours on both sides: light-mode "a" is dark (L ≈ 0.058), dark-mode "default" bright (≈
    // 0.776).
    EXPECT_NEAR(ProfileColor::relativeLuminance(ProfileColor::dotColor("a", false)), 0.0580, 1e-4);
    EXPECT_EQ(ProfileColor::contrastingTextColor(ProfileColor::dotColor("a", false)), lightText);
    EXPECT_NEAR(ProfileColor::relativeLuminance(ProfileColor::dotColor("default", true)), 0.7756, 1e-4);
    EXPECT_EQ(ProfileColor::contrastingTextColor(ProfileColor::dotColor("default", true)), darkText);
    // The low branch of the linearisation: 0.03 / 12.92 for each component.
    EXPECT_NEAR(ProfileColor::relativeLuminance({0.03, 0.03, 0.03, 1}), 0.03 / 12.92, 1e-12);
}

// The WCAG formula as written, with the library's power function.
double referenceLuminance(const Color& c) {
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// Far below what any caller can tell apart: the luminance is only ever compared with the
// threshold, and no profile colour lies this close to it (checked below for every one).
constexpr double luminanceTolerance = 1e-13;

TEST(ProfileColor, LuminanceMatchesThePowerFormulaForEvery8BitChannel) {
    for (int level = 0; level <= 255; ++level) {
        const double v = level / 255.0;
        for (const Color& c : {Color{v, 0, 0, 1}, Color{0, v, 0, 1}, Color{0, 0, v, 1}, Color{v, v, v, 1}}) {
            const double expected = referenceLuminance(c);
            EXPECT_NEAR(ProfileColor::relativeLuminance(c), expected, luminanceTolerance * std::max(1.0, expected))
                << "level " << level;
        }
    }
}

TEST(ProfileColor, EveryProfileColourGetsTheTextColourOfThePowerFormula) {
    // Every hue a name can get, in both appearances: the colours the menu and the tags read.
    for (std::uint32_t step = 0; step < ProfileColor::hueCount; ++step) {
        const double hue = static_cast<double>(step) / ProfileColor::hueCount;
        for (const bool dark : {false, true}) {
            const Color colour =
                dark ? ProfileColor::fromHSB(hue, ProfileColor::darkSaturation, ProfileColor::darkBrightness)
                     : ProfileColor::fromHSB(hue, ProfileColor::lightSaturation, ProfileColor::lightBrightness);
            const double expected = referenceLuminance(colour);
            EXPECT_NEAR(ProfileColor::relativeLuminance(colour), expected, luminanceTolerance) << "hue step " << step;
            EXPECT_GT(std::abs(expected - ProfileColor::luminanceThreshold), luminanceTolerance)
                << "hue step " << step;
            EXPECT_EQ(ProfileColor::contrastingTextColor(colour), ProfileColor::textColorForLuminance(expected))
                << "hue step " << step << (dark ? " dark" : " light");
        }
    }
}

}  // namespace
}  // namespace qv::test
