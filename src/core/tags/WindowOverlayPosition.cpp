/*
 * Keeps the tag style in the defaults as text, written by toString and parsed by
 * windowOverlayStyle, with chip for anything unreadable.
 */
#include "core/tags/WindowOverlayPosition.h"

#include "platform/UserDefaults.h"

namespace qv {

WindowOverlayStyle WindowOverlayPosition::style() const {
    const auto text = defaults_.string(styleKey);
    if (!text) return WindowOverlayStyle::chip;
    return windowOverlayStyle(*text).value_or(WindowOverlayStyle::chip);
}

void WindowOverlayPosition::setStyle(WindowOverlayStyle style) { defaults_.set(styleKey, toString(style)); }

}  // namespace qv
