/*
 * Runs a table of links through ClaudeLink::refusal, whose result tests false for an accepted
 * link, and compares that with the verdict in the row.
 */
#include <gtest/gtest.h>

#include "core/links/ClaudeLink.h"

namespace qv {
namespace {

struct Case {
    // A std::string rather than a C string, so that the row with a zero byte keeps all its 12
    // bytes.
    std::string link;
    bool accepted;
};

TEST(ClaudeLinkTest, AcceptsOnlyUtf8ClaudeLinksWithoutSpacesOrControlsWithinTheLimit) {
    // Its 11 bytes are taken off the filler's length, so one row ends exactly at maximumLength and
    // the next is one byte over.
    const std::string prefix = "claude://x/";
    const std::vector<Case> cases = {
        {"claude://login/x?code=1", true},
        {"CLAUDE://login", true},  // a scheme is case-insensitive
        {"claude:open", true},
        {R"(claude://x/$(id);`id`|&<>'"\*)", true},  // passed on as one argument, never to a shell
        {"claude://caf\xc3\xa9", true},
        {prefix + std::string(ClaudeLink::maximumLength - prefix.size(), 'a'), true},
        {prefix + std::string(ClaudeLink::maximumLength - prefix.size() + 1, 'a'), false},
        {prefix + std::string(64 * 1024, 'a'), false},
        {"claude:", false},
        {"claude://x y", false},
        {"claude://x\ny", false},
        {"claude://x\ty", false},
        {"claude://x\ry", false},
        {std::string("claude://x\0y", 12), false},
        {"claude://x\x7fy", false},
        {"claude://x\xffy", false},          // not UTF-8
        {"claude://caf\xc3", false},         // a sequence cut short
        {"claude://x\xc0\xafy", false},      // an overlong form
        {"claude://x\xed\xa0\x80y", false},  // a surrogate
        {"claude://x --user-data-dir=/tmp/other", false},
        {"https://claude.ai", false},
        {" claude://x", false},
        {"claud://x", false},
        {"xclaude://x", false},
        {"", false},
    };
    // The failure text cuts the link to 60 bytes, as one row is over 64 KiB; the size tells the
    // long rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(!ClaudeLink::refusal(c.link), c.accepted) << c.link.substr(0, 60) << " (" << c.link.size() << " bytes)";
}

}  // namespace
}  // namespace qv
