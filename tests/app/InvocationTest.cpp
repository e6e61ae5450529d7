/*
 * Turns lists of command-line arguments into an Invocation and compares the outcome with a table.
 * Each row gives the expected action, profile and error text, and one loop sends every row through
 * a local helper that puts the program's name in front. Accepted forms expect an empty error,
 * refused ones Action::invalid with the exact message, so rewording a message means changing its
 * rows too. A second test searches the usage text for the option spellings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Invocation.h"

namespace qv {
namespace {

using Action = Invocation::Action;

struct Case {
    std::vector<const char*> arguments;  // after the program's name
    Action action;
    std::string profile;
    std::string error;
};

Invocation parse(std::vector<const char*> arguments) {
    // The count includes the program's name, so {"--start", "work"} is parsed with a count of 3
    // and an empty list with 1. No null pointer follows the last argument here, so the parser has
    // to go by the count.
    arguments.insert(arguments.begin(), "quillvesper");
    return Invocation::parse(static_cast<int>(arguments.size()), arguments.data());
}

TEST(InvocationTest, ReadsEachFormAndRefusesTheRest) {
    const std::vector<Case> cases{
        {{}, Action::runAgent, "", ""},
        {{"--help"}, Action::help, "", ""},
        {{"-h"}, Action::help, "", ""},
        {{"--version"}, Action::version, "", ""},
        {{"--list"}, Action::list, "", ""},
        {{"--start", "work"}, Action::start, "work", ""},
        {{"--start=work"}, Action::start, "work", ""},
        {{"--alongside", "R&D"}, Action::alongside, "R&D", ""},
        {{"--close", "default"}, Action::close, "default", ""},
        // A name that looks like an option is still the name.
        {{"--start", "--list"}, Action::start, "--list", ""},
        {{"--open-url", "claude://x"}, Action::openUrl, "", ""},
        {{"--open-url"}, Action::openUrl, "", ""},  // its own command refuses it, as before
        {{"--bogus"}, Action::invalid, "", "unknown option \"--bogus\""},
        {{"--bogus=1"}, Action::invalid, "", "unknown option \"--bogus\""},
        {{"-platform", "offscreen"}, Action::invalid, "", "unknown option \"-platform\""},
        {{"work"}, Action::invalid, "", "unexpected argument \"work\""},
        {{"--start"}, Action::invalid, "", "--start needs a profile name"},
        {{"--start="}, Action::invalid, "", "--start needs a profile name"},
        {{"--start", ""}, Action::invalid, "", "--start needs a profile name"},
        {{"--list", "work"}, Action::invalid, "", "unexpected argument \"work\""},
        {{"--version=2"}, Action::invalid, "", "--version takes no value"},
        {{"--start", "a", "b"}, Action::invalid, "", "unexpected argument \"b\""},
        {{"--help", "--version"}, Action::invalid, "", "unexpected argument \"--version\""},
    };
    for (const Case& c : cases) {
        const Invocation got = parse(c.arguments);
        // The empty row has no first element to read, hence the fallback. Rows starting with the
        // same option share a label.
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(got.action, c.action) << label;
        EXPECT_EQ(got.profile, c.profile) << label;
        EXPECT_EQ(got.error, c.error) << label;
    }
}

TEST(InvocationTest, UsageNamesEveryOption) {
    for (const char* option : {"--start NAME", "--alongside NAME", "--close NAME", "--list", "--open-url URL",
                               "--version", "--help"})
        EXPECT_NE(Invocation::usage().find(option), std::string_view::npos) << option;
}

}  // namespace
}  // namespace qv
