#pragma once

namespace qv {

// This agent as an application.
class Application {
public:
    virtual ~Application() = default;

    // Brings the agent in front of other applications.
    virtual void activateIgnoringOtherApps() = 0;
    // Ends the event loop.
    virtual void terminate() = 0;
};

}  // namespace qv
