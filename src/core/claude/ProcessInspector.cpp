#include "core/claude/ProcessInspector.h"

#include <algorithm>
#include <string_view>

#include "platform/ProcessTable.h"

namespace qv {

namespace {

constexpr std::string_view userDataDirPrefix = "--user-data-dir=";
// Chromium-based applications start their helper processes (renderers, GPU,
// utilities) from the main executable, marked by this argument.
constexpr std::string_view secondaryProcessPrefix = "--type=";

bool isSecondaryProcess(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.starts_with(secondaryProcessPrefix);
    });
}

}  // namespace

ProcessInspector::ProcessInspector(const ProcessTable& table) : table_(table) {}

std::string ProcessInspector::reportedFormOf(const std::string& binaryPath) const {
    return table_.reportedFormOf(binaryPath);
}

std::vector<RunningClaude> ProcessInspector::listRunningClaude(const std::string& binaryPath) const {
    const std::string executable = table_.reportedFormOf(binaryPath);
    std::vector<RunningClaude> found;
    for (const Pid pid : table_.allPids()) {
        // The executable path is cheap to read; the argument vector only for a match.
        const auto path = table_.executablePath(pid);
        if (!path || *path != executable) continue;
        const auto arguments = table_.arguments(pid);
        if (!arguments || isSecondaryProcess(*arguments)) continue;
        found.push_back({pid, userDataDirOf(*arguments)});
    }
    return found;
}

std::optional<Pid> ProcessInspector::pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                                       const std::string& binaryPath) const {
    for (const auto& process : listRunningClaude(binaryPath))
        if (sameUserDataDir(process.userDataDir, userDataDir)) return process.pid;
    return std::nullopt;
}

bool ProcessInspector::sameUserDataDir(const std::optional<std::string>& a,
                                       const std::optional<std::string>& b) {
    // std::optional's == already means this, but the rule is stated here on purpose:
    // an absent directory never equals a present one, not even an empty one.
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

std::optional<std::string> ProcessInspector::userDataDirOf(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments)
        if (argument.starts_with(userDataDirPrefix)) return argument.substr(userDataDirPrefix.size());
    return std::nullopt;
}

}  // namespace qv
