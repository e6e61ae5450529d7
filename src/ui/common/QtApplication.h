#pragma once

#include "platform/Application.h"

namespace qv {

// The agent as a Qt application.
class QtApplication : public Application {
public:
    // Raises the agent's visible window, if it has one.
    void activateIgnoringOtherApps() override;
    // Ends the event loop, also when called before the loop has started.
    void terminate() override;
};

}  // namespace qv
