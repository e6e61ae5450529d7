#include "app/RunningAgent.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "linux/links/LinkChannel.h"

namespace qv::RunningAgent {

namespace {

using namespace std::chrono_literals;

// How long a starting agent (its lock taken, its channel not yet open) is waited for.
constexpr auto startingAgentWait = 10s;
constexpr auto startingAgentRetry = 100ms;

std::optional<std::string> socketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return LinkChannel::socketPath(runtime ? std::optional<std::string>(runtime) : std::nullopt);
}

std::optional<std::string> lockPath() {
    const auto socket = socketPath();
    if (!socket) return std::nullopt;
    return (std::filesystem::path(*socket).parent_path() / "agent.lock").string();
}

}  // namespace

Claim claim() {
    const auto path = lockPath();
    if (!path || !LinkChannel::makePrivateFolder(std::filesystem::path(*path).parent_path().string())) return {};
    if (auto lock = InstanceLock::acquire(*path)) return {false, std::move(lock)};
    return {InstanceLock::isHeld(*path), std::nullopt};
}

std::optional<LinkChannelClient::Answer> handOver(const std::string& request) {
    const auto socket = socketPath();
    const auto lock = lockPath();
    if (!socket || !lock) return std::nullopt;
    const LinkChannelClient client(*socket);
    const auto giveUp = std::chrono::steady_clock::now() + startingAgentWait;
    while (true) {
        if (auto answer = client.send(request)) return answer;
        if (!InstanceLock::isHeld(*lock) || std::chrono::steady_clock::now() >= giveUp) return std::nullopt;
        // A real wait: the other process opens its channel in its own time.
        std::this_thread::sleep_for(startingAgentRetry);
    }
}

}  // namespace qv::RunningAgent
