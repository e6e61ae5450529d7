/*
 * Turns an agent command into request bytes and back, with one verb table serving both directions.
 * decode accepts only shapes that encode writes: a NUL and a name for the profile verbs, neither
 * for showManageWindow.
 */
#include "linux/links/AgentCommand.h"

#include <array>
#include <utility>

namespace qv {

namespace {

constexpr std::string_view prefix = "command:";

constexpr std::array<std::pair<AgentCommand::Verb, std::string_view>, 4> verbs{{
    {AgentCommand::Verb::showManageWindow, "show"},
    {AgentCommand::Verb::start, "start"},
    {AgentCommand::Verb::alongside, "alongside"},
    {AgentCommand::Verb::close, "close"},
}};

}  // namespace

std::string AgentCommand::encode() const {
    std::string request(prefix);
    for (const auto& [candidate, word] : verbs)
        if (candidate == verb) request += word;
    if (verb != Verb::showManageWindow) {
        request += '\0';
        request += profile;
    }
    return request;
}

bool AgentCommand::isCommand(std::string_view request) { return request.starts_with(prefix); }

std::optional<AgentCommand> AgentCommand::decode(std::string_view request) {
    if (!isCommand(request)) return std::nullopt;
    request.remove_prefix(prefix.size());
    const auto separator = request.find('\0');
    // Without a NUL the separator is npos, and substr then takes all that is left as the word.
    const std::string_view word = request.substr(0, separator);
    for (const auto& [verb, candidate] : verbs) {
        if (candidate != word) continue;
        const bool namesProfile = verb != Verb::showManageWindow;
        // A NUL must be there exactly when the verb takes a profile: "command:start" alone yields
        // nothing, and so does "command:show" followed by a NUL.
        if (namesProfile != (separator != std::string_view::npos)) return std::nullopt;
        if (!namesProfile) return AgentCommand{verb, {}};
        const std::string_view profile = request.substr(separator + 1);
        // encode does not check the name, so an empty one or one holding a NUL gets written but is
        // turned down here.
        if (profile.empty() || profile.find('\0') != std::string_view::npos) return std::nullopt;
        return AgentCommand{verb, std::string(profile)};
    }
    return std::nullopt;
}

}  // namespace qv
