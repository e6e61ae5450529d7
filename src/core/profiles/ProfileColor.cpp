#include "core/profiles/ProfileColor.h"

#include <cmath>
#include <cstdint>

namespace qv::ProfileColor {

std::uint32_t fnv1aHash(std::string_view name) {
    std::uint32_t hash = fnvOffsetBasis;
    for (const char c : name) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= fnvPrime;  // unsigned arithmetic wraps modulo 2^32
    }
    return hash;
}

double hue(std::string_view name) { return static_cast<double>(fnv1aHash(name) % hueCount) / hueCount; }

Color fromHSB(double hue, double saturation, double brightness, double alpha) {
    const double scaled = (hue - std::floor(hue)) * 6.0;
    const int sector = static_cast<int>(scaled) % 6;
    const double f = scaled - std::floor(scaled);
    const double v = brightness;
    const double p = v * (1.0 - saturation);
    const double q = v * (1.0 - saturation * f);
    const double t = v * (1.0 - saturation * (1.0 - f));
    switch (sector) {
        case 0:
            return {v, t, p, alpha};
        case 1:
            return {q, v, p, alpha};
        case 2:
            return {p, v, t, alpha};
        case 3:
            return {p, q, v, alpha};
        case 4:
            return {t, p, v, alpha};
        default:
            return {v, p, q, alpha};
    }
}

Color dotColor(std::string_view name, bool isDark) {
    return isDark ? fromHSB(hue(name), darkSaturation, darkBrightness)
                  : fromHSB(hue(name), lightSaturation, lightBrightness);
}

namespace {

// a^2.4 for a > 0, as a^2 * (a^(1/5))^2, the fifth root by Newton's method. Written out so the
// luminance, computed on every menu opening, touches none of the maths library's power tables:
// their pages stayed resident for the life of the agent. Agrees with std::pow within a few units
// in the last place.
double powTwoPointFour(double a) {
    // Newton's method on y^5 - a, a convex function for y > 0, falls monotonically onto the root
    // from any start above it, and 1 or a itself is one; it stops when a step no longer falls.
    double root = a > 1 ? a : 1;
    for (;;) {
        const double next = (4 * root + a / (root * root * root * root)) / 5;
        if (!(next < root)) break;
        root = next;
    }
    return a * a * root * root;
}

double linearized(double v) { return v <= 0.03928 ? v / 12.92 : powTwoPointFour((v + 0.055) / 1.055); }

}  // namespace

double relativeLuminance(const Color& color) {
    return 0.2126 * linearized(color.red) + 0.7152 * linearized(color.green) +
           0.0722 * linearized(color.blue);
}

Color textColorForLuminance(double luminance) {
    const double white = luminance > luminanceThreshold ? darkTextWhite : lightTextWhite;
    return {white, white, white, 1.0};
}

Color contrastingTextColor(const Color& background) {
    // Our colours carry no colour space: calibrated RGB is taken as sRGB. Every
    // colour therefore has an sRGB form, and the fallback to plain white for a
    // colour without one has no case to cover here.
    return textColorForLuminance(relativeLuminance(background));
}

ImageDescription dotImage(std::string_view name, bool dimmed, bool isDark) {
    ImageDescription image;
    image.kind = ImageDescription::Kind::dot;
    image.pointSize = dotSize;
    image.color = dotColor(name, isDark);
    image.color.alpha = dimmed ? dimmedAlpha : 1.0;
    image.isTemplate = false;  // drawn in its own colour, also when the item is highlighted
    return image;
}

}  // namespace qv::ProfileColor
