/*
 * Turns a command's verb into one ProfileActions call, which takes over `done`.
 */
#include "app/ProfileRequest.h"

#include "core/live/LiveState.h"

namespace qv::ProfileRequest {

void carryOut(AgentCommand::Verb verb, const ProfileInfo& entry, ProfileActions& actions, LiveState& liveState,
              ProfileActions::Done done) {
    switch (verb) {
        case AgentCommand::Verb::start:
            liveState.markActive(entry.profile.name);
            return actions.switchTo(entry.profile, std::move(done));
        case AgentCommand::Verb::alongside:
            liveState.markActive(entry.profile.name);
            return actions.openProfile(entry.profile, std::move(done));
        case AgentCommand::Verb::close:
            return actions.close(entry, std::move(done));
        // Starts and closes nothing, but leaves the switch rather than returning, so that a caller
        // waiting for `done` is still answered.
        case AgentCommand::Verb::showManageWindow:
            break;
    }
    // `done` is empty by default, hence the test.
    if (done) done();
}

}  // namespace qv::ProfileRequest
