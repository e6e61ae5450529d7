#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/claude/RunningClaude.h"

namespace qv {

class ProcessTable;

// Finds the running Claude Desktop main processes in the process table.
class ProcessInspector {
public:
    explicit ProcessInspector(const ProcessTable& table);

    std::vector<RunningClaude> listRunningClaude(const std::string& binaryPath) const;
    std::optional<Pid> pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                         const std::string& binaryPath) const;

    // Both absent, or both present and equal.
    static bool sameUserDataDir(const std::optional<std::string>& a, const std::optional<std::string>& b);
    // The value of the first "--user-data-dir=" argument.
    static std::optional<std::string> userDataDirOf(const std::vector<std::string>& arguments);

    // How the process table reports the given executable path (on Linux with
    // symbolic links resolved); processes are matched against this form.
    std::string reportedFormOf(const std::string& binaryPath) const;

private:
    const ProcessTable& table_;
};

}  // namespace qv
