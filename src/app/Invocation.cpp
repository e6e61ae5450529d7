/*
 * Turns the command line into an Invocation by looking the first argument up in a table of
 * options, which also says whether a profile name must follow. Each mistake becomes an invalid
 * Invocation carrying its message; nothing is printed and the process is not ended here, so both
 * are left to the caller.
 */
#include "app/Invocation.h"

#include <array>
#include <optional>

namespace qv {

namespace {

struct Option {
    std::string_view name;
    Invocation::Action action;
    bool takesProfile;
};

// A new option needs a row here, a line in usage() and a branch wherever its action is carried
// out.
constexpr std::array options{
    Option{"--help", Invocation::Action::help, false},
    Option{"-h", Invocation::Action::help, false},
    Option{"--version", Invocation::Action::version, false},
    Option{"--start", Invocation::Action::start, true},
    Option{"--alongside", Invocation::Action::alongside, true},
    Option{"--close", Invocation::Action::close, true},
    Option{"--list", Invocation::Action::list, false},
};

constexpr std::string_view openUrlOption = "--open-url";

Invocation invalid(std::string error) {
    Invocation invocation;
    invocation.action = Invocation::Action::invalid;
    invocation.error = std::move(error);
    return invocation;
}

}  // namespace

Invocation Invocation::parse(int argc, const char* const* argv) {
    if (argc < 2) return {};
    // Only the exact word matches, and whatever follows it is left unchecked; "--open-url=..."
    // falls through to the table and is refused as unknown.
    const std::string_view first = argv[1];
    // --open-url keeps the form and the refusals it has always had.
    if (first == openUrlOption) return Invocation{Action::openUrl, {}, {}};

    const auto equals = first.find('=');
    // Without "=", equals is npos and substr returns the whole argument. "--start=Work" gives the
    // name "--start".
    const std::string_view name = first.substr(0, equals);
    const Option* option = nullptr;
    for (const Option& candidate : options)
        if (candidate.name == name) option = &candidate;
    if (!option) {
        if (!first.starts_with('-')) return invalid("unexpected argument \"" + std::string(first) + "\"");
        return invalid("unknown option \"" + std::string(name) + "\"");
    }

    std::optional<std::string_view> value;
    // Counts the arguments consumed, program name included: 2 for "--start=Work", 3 for "--start
    // Work". The first one beyond that, argv[used], is reported as unexpected.
    int used = 2;
    if (equals != std::string_view::npos) {
        value = first.substr(equals + 1);
    } else if (option->takesProfile && argc > 2) {
        // Taken as it stands, even when it begins with a dash: "--start --list" asks for a profile
        // called "--list".
        value = argv[2];
        used = 3;
    }
    // Tests for presence, not content, so "--list=" is refused too.
    if (!option->takesProfile && value) return invalid(std::string(name) + " takes no value");
    // Covers both a missing name ("--start") and an empty one ("--start=" or an empty next
    // argument).
    if (option->takesProfile && (!value || value->empty()))
        return invalid(std::string(name) + " needs a profile name");
    if (argc > used) return invalid("unexpected argument \"" + std::string(argv[used]) + "\"");
    return Invocation{option->action, value ? std::string(*value) : std::string(), {}};
}

std::string_view Invocation::usage() {
    return "usage: quillvesper [OPTION]\n"
           "Runs several copies of Claude Desktop side by side, each under its own profile.\n"
           "Without an option, starts the tray agent, or opens the running agent's Manage window.\n"
           "\n"
           "  --start NAME       switch to profile NAME: quit the other copies, start or focus NAME\n"
           "  --alongside NAME   start (or focus) profile NAME beside the running copies\n"
           "  --close NAME       quit the copy of profile NAME\n"
           "  --list             list every profile and whether it runs\n"
           "  --open-url URL     hand a claude: link to the copy it belongs to\n"
           "  --version          show the version and exit\n"
           "  -h, --help         show this help and exit\n";
}

}  // namespace qv
