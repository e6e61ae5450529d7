#pragma once

#include <string>
#include <string_view>

namespace qv {

// What the command line asks for, read before any toolkit starts (so that --help and
// --version work without a display). One option at most, with its value: either as the next
// argument or after "=".
struct Invocation {
    enum class Action {
        runAgent,   // no option: start the agent, or show the running agent's Manage window
        help,       // --help, -h
        version,    // --version
        openUrl,    // --open-url URL (its arguments are checked by its own command)
        start,      // --start NAME: switch to the profile, as choosing it in the menu does
        alongside,  // --alongside NAME: open the profile beside the running ones
        close,      // --close NAME
        list,       // --list: every profile and whether it runs
        invalid,    // anything else; `error` says what is wrong
    };

    Action action = Action::runAgent;
    std::string profile;  // the NAME of --start, --alongside and --close
    std::string error;

    static Invocation parse(int argc, const char* const* argv);

    // The usage text, for --help on standard output and after an error on standard error.
    static std::string_view usage();

    // Exit statuses: the command failed (an unknown profile, no agent and no display), or the
    // command line was wrong.
    static constexpr int failed = 1;
    static constexpr int badUsage = 2;
};

}  // namespace qv
