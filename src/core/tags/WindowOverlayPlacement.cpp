/*
 * Reads and writes a profile's tag placement as four separate defaults entries, each keyed by a
 * fixed prefix plus the profile name. Each field is loaded on its own, so one bad entry leaves the
 * others intact. Once save has written a profile's own insets, load finds them before the shared
 * ones.
 */
#include "core/tags/WindowOverlayPlacement.h"

#include "platform/UserDefaults.h"

namespace qv {

namespace {

std::string key(const std::string& prefix, std::string_view profileName) {
    return prefix + std::string(profileName);
}

}  // namespace

WindowOverlayPlacement WindowOverlayPlacement::load(const UserDefaults& defaults, std::string_view profileName) {
    WindowOverlayPlacement placement;
    if (const auto text = defaults.string(key(cornerKeyPrefix, profileName)))
        placement.corner = windowOverlayCorner(*text).value_or(WindowOverlayCorner::topRight);
    // With no inset of its own and a shared value of 20, the profile gets 20; with neither, 8. The
    // shared right inset applies whichever corner was read.
    placement.insetX = number(defaults, {key(insetXKeyPrefix, profileName), rightInsetKey}).value_or(8);
    placement.insetY = number(defaults, {key(insetYKeyPrefix, profileName), topInsetKey}).value_or(6);
    placement.isVertical = defaults.boolean(key(verticalKeyPrefix, profileName)).value_or(false);
    return placement;
}

void WindowOverlayPlacement::save(UserDefaults& defaults, std::string_view profileName) const {
    defaults.set(key(cornerKeyPrefix, profileName), toString(corner));
    defaults.set(key(insetXKeyPrefix, profileName), insetX);
    defaults.set(key(insetYKeyPrefix, profileName), insetY);
    defaults.set(key(verticalKeyPrefix, profileName), isVertical);
}

std::optional<double> WindowOverlayPlacement::number(const UserDefaults& defaults,
                                                     std::initializer_list<std::string> keys) {
    for (const auto& k : keys) {
        const auto value = defaults.object(k);
        if (!value) continue;
        if (const double* n = std::get_if<double>(&*value)) return *n;
        // A stored bool is a number too, as the defaults store keeps it.
        if (const bool* b = std::get_if<bool>(&*value)) return *b ? 1.0 : 0.0;
    }
    return std::nullopt;
}

}  // namespace qv
