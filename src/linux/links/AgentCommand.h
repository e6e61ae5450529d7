#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A command for the running agent, sent over its private channel (see LinkChannel) as the
// request in place of a link: "command:", the verb, and for a profile verb a NUL and the
// profile's name. A link always begins with "claude:", so the two never mix, and an agent that
// takes links only refuses a command instead of misreading it.
struct AgentCommand {
    enum class Verb {
        showManageWindow,
        start,      // switch to the profile
        alongside,  // open the profile beside the running ones
        close,
    };
    Verb verb = Verb::showManageWindow;
    std::string profile;

    std::string encode() const;
    // Whether the request is a command at all, well formed or not.
    static bool isCommand(std::string_view request);
    // The command in a request; nothing when it is not one, or not one of these.
    static std::optional<AgentCommand> decode(std::string_view request);

    friend bool operator==(const AgentCommand&, const AgentCommand&) = default;
};

}  // namespace qv
