#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/tags/WindowOverlayCorner.h"

namespace qv {

class UserDefaults;

// Where a profile's tag sits on its window. Insets are kept as stored, also when
// negative or larger than a window; the layout clamps them.
struct WindowOverlayPlacement {
    WindowOverlayCorner corner = WindowOverlayCorner::topRight;
    double insetX = 8;
    double insetY = 6;
    bool isVertical = false;

    static inline const std::string cornerKeyPrefix = "WindowOverlayCorner.";
    static inline const std::string insetXKeyPrefix = "WindowOverlayInsetX.";
    static inline const std::string insetYKeyPrefix = "WindowOverlayInsetY.";
    static inline const std::string verticalKeyPrefix = "WindowOverlayVertical.";
    // Read-only fallbacks shared by every profile without an inset of its own.
    static inline const std::string rightInsetKey = "WindowOverlayRightInset";
    static inline const std::string topInsetKey = "WindowOverlayTopInset";

    // Never fails: anything missing or wrongly typed falls back.
    static WindowOverlayPlacement load(const UserDefaults& defaults, std::string_view profileName);
    // Writes the four per-profile keys, nothing else.
    void save(UserDefaults& defaults, std::string_view profileName) const;

    friend bool operator==(const WindowOverlayPlacement&, const WindowOverlayPlacement&) = default;

private:
    // The first of the keys that holds a number; any other kind of value is passed over.
    static std::optional<double> number(const UserDefaults& defaults, std::initializer_list<std::string> keys);
};

}  // namespace qv
