/*
 * Checks the text form of agent commands from both sides. Well-formed commands must survive encode
 * and decode unchanged and be refused as links, while links and malformed commands must decode to
 * nothing.
 */
#include "linux/links/AgentCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/links/ClaudeLink.h"

namespace qv {
namespace {

using Verb = AgentCommand::Verb;
using namespace std::string_literals;

TEST(AgentCommandTest, EveryCommandComesBackAsItWasSentAndIsNeverALink) {
    // The profile names are awkward on purpose: an ampersand, text that looks like a link, and
    // letters outside ASCII.
    const std::vector<AgentCommand> commands{
        {Verb::showManageWindow, ""}, {Verb::start, "work"}, {Verb::alongside, "R&D"},
        {Verb::close, "claude://x"}, {Verb::start, "ünï"}};
    for (const AgentCommand& command : commands) {
        const std::string request = command.encode();
        EXPECT_EQ(AgentCommand::decode(request), command) << request;
        EXPECT_TRUE(ClaudeLink::refusal(request).has_value()) << request;
    }
}

TEST(AgentCommandTest, LinksAndMalformedCommandsAreNoCommand) {
    // The flag is what isCommand must say: the prefix alone makes a command, even one that decode
    // rejects. The s suffix keeps embedded NULs, so "command:start\0"s has 14 characters, not 13.
    const std::vector<std::pair<std::string, bool>> requests{
        {"claude://login/x?code=1", false},
        {"command:start", true},              // no profile
        {"command:start\0"s, true},           // an empty one
        {"command:show\0work"s, true},        // a profile where none belongs
        {"command:start\0a\0b"s, true},       // two
        {"command:quit", true},               // no such verb
        {"command:", true},
    };
    for (const auto& [request, isCommand] : requests) {
        EXPECT_EQ(AgentCommand::isCommand(request), isCommand) << request;
        EXPECT_EQ(AgentCommand::decode(request), std::nullopt) << request;
    }
}

}  // namespace
}  // namespace qv
