/*
 * Converts tag styles to text and back; both functions must agree, because the stored setting
 * passes through them.
 */
#include "core/tags/WindowOverlayStyle.h"

namespace qv {

std::string toString(WindowOverlayStyle style) { return style == WindowOverlayStyle::dot ? "dot" : "chip"; }

std::optional<WindowOverlayStyle> windowOverlayStyle(std::string_view text) {
    if (text == "chip") return WindowOverlayStyle::chip;
    if (text == "dot") return WindowOverlayStyle::dot;
    return std::nullopt;
}

}  // namespace qv
