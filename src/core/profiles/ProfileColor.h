#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Color.h"
#include "platform/Image.h"

namespace qv {

// The colour of a profile, derived from its name alone, so the same profile looks
// the same everywhere and in every run without anything being stored. The
// functions are pure: callers read the appearance (light or dark) from the
// Appearance port at the moment they draw and pass it in.
namespace ProfileColor {

inline constexpr std::uint32_t fnvOffsetBasis = 0x811C9DC5u;
inline constexpr std::uint32_t fnvPrime = 0x01000193u;
inline constexpr std::uint32_t hueCount = 360;

inline constexpr double darkSaturation = 0.9;
inline constexpr double darkBrightness = 1.0;
inline constexpr double lightSaturation = 1.0;
inline constexpr double lightBrightness = 0.55;

inline constexpr double dotSize = 10;
inline constexpr double dimmedAlpha = 0.3;

inline constexpr double luminanceThreshold = 0.179;
inline constexpr double darkTextWhite = 0.1;
inline constexpr double lightTextWhite = 0.98;

// 32-bit FNV-1a over the name's UTF-8 bytes.
std::uint32_t fnv1aHash(std::string_view name);

// One of 360 evenly spaced hues in [0, 1).
double hue(std::string_view name);

// The standard HSB (HSV) to RGB conversion; hue in [0, 1).
Color fromHSB(double hue, double saturation, double brightness, double alpha = 1.0);

Color dotColor(std::string_view name, bool isDark);

// Relative luminance of an sRGB colour (WCAG 2.0).
double relativeLuminance(const Color& color);

// Dark text above the luminance threshold, light text at or below it.
Color textColorForLuminance(double luminance);

// A near-black or near-white grey that stays readable on the background.
Color contrastingTextColor(const Color& background);

// The 10-point circle shown beside a profile's name; faded when dimmed.
ImageDescription dotImage(std::string_view name, bool dimmed, bool isDark);

}  // namespace ProfileColor

}  // namespace qv
