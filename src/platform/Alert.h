#pragma once

#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace qv {

enum class AlertStyle { warning, informational, critical };

// A checkbox in the alert's accessory area; its frame has a bottom-left origin
// within the accessory area.
struct AlertCheckbox {
    std::string title;
    Rect frame;
    bool checked = false;
    friend bool operator==(const AlertCheckbox&, const AlertCheckbox&) = default;
};

struct AlertDescription {
    AlertStyle style = AlertStyle::warning;
    std::string messageText;
    std::string informativeText;
    // In order; the first answers Return, one titled "Cancel" answers Escape.
    // With no buttons the alert has a single "OK".
    std::vector<std::string> buttons;
    Size accessorySize;
    std::vector<AlertCheckbox> checkboxes;
    // The first button performs a destructive action (drawn as such where the platform can).
    bool hasDestructiveAction = false;
    // The program's own icon in place of the style's: for an offer, which warns of nothing.
    bool showsApplicationIcon = false;
};

// The first button answers 1000, the second 1001, and so on.
inline constexpr int firstButtonResponse = 1000;

struct AlertAnswer {
    int response = firstButtonResponse;
    // The final state of each checkbox, in the description's order.
    std::vector<bool> checkboxStates;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Shows the alert modally and returns once it has been answered.
    virtual AlertAnswer runModal(const AlertDescription& alert) = 0;
};

}  // namespace qv
