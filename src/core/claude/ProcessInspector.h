#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/claude/ClaudeInstallation.h"
#include "core/claude/RunningClaude.h"

namespace qv {

class ProcessTable;

// Finds the running Claude Desktop main processes in the process table.
//
// A main process runs the installation's program (for an AppImage: a program inside
// an image's mount, with APPIMAGE naming this image, or, where APPIMAGE cannot be read, a
// mount named after this image; environments are read only for processes whose program
// already fits) and is no helper ("--type=", or a child of a process of the same
// program). Its arguments
// are read in either form (see CommandLine). A copy's data directory is confirmed by
// its SingletonLock: a process whose directory's lock names another listed main
// process is a second start handing over to that copy, and is not listed.
class ProcessInspector {
public:
    explicit ProcessInspector(const ProcessTable& table);

    std::vector<RunningClaude> listRunningClaude(const ClaudeInstallation& installation) const;
    std::optional<Pid> pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                         const ClaudeInstallation& installation) const;

    // The same for a plain program, given in any form the process table can resolve.
    std::vector<RunningClaude> listRunningClaude(const std::string& binaryPath) const;
    std::optional<Pid> pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                         const std::string& binaryPath) const;

    // The window system a running process was told to use on its command line (see
    // ProcessIdentity::ozonePlatform); absent when it chooses by itself or cannot be read.
    std::optional<std::string> chosenWindowSystem(Pid pid) const;

    // Both absent, or both present and equal.
    static bool sameUserDataDir(const std::optional<std::string>& a, const std::optional<std::string>& b);

private:
    ClaudeInstallation programAt(const std::string& binaryPath) const;

    const ProcessTable& table_;
};

}  // namespace qv
