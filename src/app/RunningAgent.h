#pragma once

#include <optional>
#include <string>

#include "linux/links/LinkChannelClient.h"
#include "linux/system/InstanceLock.h"

namespace qv {

// The one agent a user runs, found through the private folder in the user's runtime
// directory: its lock says that it runs, its channel takes what it is handed.
namespace RunningAgent {

// Held by the agent for as long as it runs; nothing when another agent holds it already.
// Without a runtime directory (or a private folder in it) there is no lock to take, and every
// start is an agent of its own, as it always was.
struct Claim {
    bool anotherRuns = false;
    std::optional<InstanceLock> lock;
};
Claim claim();

// The running agent's answer to a request (a link or an AgentCommand); nothing when no agent
// runs. An agent that has taken its lock but is still starting is waited for a while.
std::optional<LinkChannelClient::Answer> handOver(const std::string& request);

}  // namespace RunningAgent

}  // namespace qv
