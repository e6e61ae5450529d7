/*
 * Checks how a profile's name becomes a colour and how readable text is chosen against it. The
 * name's bytes are hashed, the hash modulo 360 gives a hue, and the hue becomes a dot colour for
 * light or dark mode. That colour's relative luminance then decides between dark and light text.
 * The functions keep no state between calls here, so the tests compare results with worked values.
 */
#include "core/profiles/ProfileColor.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// For hues and alpha; colour channels get the looser 1e-6.
constexpr double tolerance = 1e-9;

// Compares by channel with a margin, as the conversion's floating-point results need not equal the
// written fractions bit for bit. An expected colour given as three numbers uses Color's default
// alpha.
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
    // Traced for "a": 0xE40C292C % 360 = 340, and 340 / 60 = 5.67, two thirds through the last
    // sector. Red is at its peak and blue has fallen to a third: 0.55 / 3 in light mode, 1 - 0.9 *
    // 2/3 = 0.4 in dark mode.
    const NameCase cases[] = {
        {"default", 0x933B5BDE, 174, {0.0, 0.55, 0.495}, {0.1, 1.0, 0.91}},
        {"a", 0xE40C292C, 340, {0.55, 0.0, 0.55 / 3}, {1.0, 0.1, 0.4}},
        {"", 0x811C9DC5, 61, {0.55 * (1 - 1.0 / 60), 0.55, 0.0}, {0.985, 1.0, 0.1}},
        // Every byte of the UTF-8 form counts: "é" is C3 A9.
        {"\u00e9", 0x1E9DE8C1, 297, {0.5225, 0.0, 0.55}, {0.955, 0.1, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        // Bytes must enter the hash unsigned: C3 sign-extended to 32 bits would change the upper
        // bits and the result.
        EXPECT_EQ(ProfileColor::fnv1aHash(c.name), c.hash);
        // Checks the table against itself, so a mistyped row is not mistaken for a wrong hue.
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
    // Without saturation the hue has no effect: each channel equals the brightness, 0.4. The last
    // argument passes through as alpha.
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
        // Compared exactly, because an undimmed dot takes the colour unchanged.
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
    // Just 1e-8 above the threshold is enough to switch to dark text.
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

}  // namespace
}  // namespace qv::test
