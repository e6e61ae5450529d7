#pragma once

#include <Qt>

#include "platform/Application.h"

namespace qv {

// The agent as a Qt application. It has no main window, so closing its last
// window (the Manage window, an alert) must not end it.
class QtApplication : public Application {
public:
    QtApplication();

    // Raises the agent's visible window, if it has one.
    void activateIgnoringOtherApps() override;
    bool currentEventHasShift() const override { return shift_; }
    // Ends the event loop, also when called before the loop has started.
    void terminate() override;

    // The modifiers of the event that chose a menu item, recorded before the item's action runs.
    void noteEventModifiers(Qt::KeyboardModifiers modifiers) {
        shift_ = modifiers.testFlag(Qt::ShiftModifier);
    }

private:
    bool shift_ = false;
};

}  // namespace qv
