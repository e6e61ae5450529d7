#pragma once

#include <string>

#include "core/claude/FailedStart.h"

namespace qv {

class ActivationHistory;
class Appearance;
class ClaudeControl;
class Clock;
class ProfileChooser;
class ProfileStore;

struct LinkDispatcherPorts {
    ProfileStore& store;
    ClaudeControl& claude;
    ProfileChooser& chooser;
    Appearance& appearance;
    const Clock& clock;
};

struct LinkResult {
    enum class Outcome {
        handedOver,      // started for a running copy, which is handed the link
        startedDefault,  // nothing ran; "default" starts with the link
        refused,         // not a link this program hands on
        declined,        // the user gave it to nobody
        notStarted,      // Claude could not be started
    };
    Outcome outcome = Outcome::refused;
    // The profile it went to, where it went to one.
    std::string profile;
    // For the user when it went nowhere.
    std::string message;
    friend bool operator==(const LinkResult&, const LinkResult&) = default;
};

// Hands a claude: link to the copy of Claude it belongs to. The link reaches the copy
// as Claude's own single-instance handling passes it on: the installation's program is
// started as a launch of that profile starts it, with the link as one more argument, and
// the process it starts finds the running copy of the same data directory, passes its
// arguments over and ends.
class LinkDispatcher {
public:
    // Without a history every copy counts as long inactive. `startFailed` tells the user of a
    // start that failed after it was made.
    LinkDispatcher(LinkDispatcherPorts ports, const ActivationHistory* history, FailedStartHandler startFailed = {});

    LinkResult open(const std::string& link);

private:
    LinkDispatcherPorts ports_;
    const ActivationHistory* history_;
    FailedStartHandler startFailed_;
};

}  // namespace qv
