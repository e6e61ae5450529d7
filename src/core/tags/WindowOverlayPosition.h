#pragma once

#include <string>

#include "core/tags/WindowOverlayStyle.h"

namespace qv {

class UserDefaults;

// The one tag style setting, read afresh at every call.
class WindowOverlayPosition {
public:
    static inline const std::string styleKey = "WindowOverlayStyle";

    explicit WindowOverlayPosition(UserDefaults& defaults) : defaults_(defaults) {}

    // No text, or any text but "dot", reads as chip.
    WindowOverlayStyle style() const;
    // Stores the text form; tells nobody.
    void setStyle(WindowOverlayStyle style);

private:
    UserDefaults& defaults_;
};

}  // namespace qv
