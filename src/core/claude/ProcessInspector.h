#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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
//
// The programs seen in the last scan are kept. Where the table tells which ids it handed out
// since (lastCreatedPid), only the processes started meanwhile are looked at anew, and when
// none was started the table is not listed at all; the processes that run the installation's
// program are checked in full at every scan. An unchanged table of a thousand processes thus
// costs a few reads per copy, and the answers are those of a full scan.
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
    struct Seen {
        Pid pid = 0;
        std::optional<std::string> program;
        // Its arguments marked it a helper: it stays one (Chromium's helpers never turn into a
        // main process), so it is not read again.
        bool helper = false;
        // Its program was read in this scan. One that may be a copy has its program read at
        // every scan, in case it has replaced it since.
        bool readNow = true;
    };
    // Every process of the last scan, in kernel order, and where each pid is.
    struct Snapshot {
        ClaudeInstallation installation;
        Pid lastCreated = 0;
        std::vector<Seen> processes;
        std::unordered_map<Pid, std::size_t> index;
    };

    ClaudeInstallation programAt(const std::string& binaryPath) const;
    // The programs of every process now, reusing the snapshot's where the table allows it.
    Snapshot& currentPrograms(const ClaudeInstallation& installation) const;

    const ProcessTable& table_;
    mutable std::optional<Snapshot> snapshot_;
};

}  // namespace qv
