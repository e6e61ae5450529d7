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

double linearized(double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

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
