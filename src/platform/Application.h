#pragma once

namespace qv {

// This agent as an application.
class Application {
public:
    virtual ~Application() = default;

    // Brings the agent in front of other applications.
    virtual void activateIgnoringOtherApps() = 0;
    // Whether Shift was held in the event being handled (the click that chose a menu item).
    virtual bool currentEventHasShift() const = 0;
    // Ends the event loop.
    virtual void terminate() = 0;
};

}  // namespace qv
