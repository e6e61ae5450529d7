#pragma once

#include <optional>
#include <string>

namespace qv {

// Where the desktop puts the buttons of the windows' title bars (minimize, maximize, close).
class ButtonLayout {
public:
    virtual ~ButtonLayout() = default;
    // GTK's form, "icon:minimize,maximize,close": the buttons before the colon sit at the
    // left end of a title bar, the rest at the right. Absent when the desktop publishes none.
    virtual std::optional<std::string> buttonLayout() = 0;
};

}  // namespace qv
