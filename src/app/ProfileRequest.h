#pragma once

#include "core/menubar/ProfileActions.h"
#include "linux/links/AgentCommand.h"

namespace qv {

class LiveState;

// A profile command from the command line, carried out as choosing the tray menu's item does:
// a profile to start is marked active first, then switched to or opened beside the others; a
// profile to close is asked to quit. The same whether the agent or the command does it.
namespace ProfileRequest {

void carryOut(AgentCommand::Verb verb, const ProfileInfo& entry, ProfileActions& actions, LiveState& liveState,
              ProfileActions::Done done = {});

}  // namespace ProfileRequest

}  // namespace qv
