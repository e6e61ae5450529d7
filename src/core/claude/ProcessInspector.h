#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/claude/ClaudeInstallation.h"
#include "core/claude/KnownLocks.h"
#include "core/claude/RunningClaude.h"

namespace qv {

class EntryWatch;
class Files;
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
// The table is listed only when it must be. The processes that may be copies are kept from
// scan to scan, each checked again by itself (its program and arguments read anew; its id
// cannot have gone to another process unless it lies among the ids handed out since). Where
// the table tells which ids it handed out since (lastCreatedPid), only the processes among
// those ids are looked at for copies started meanwhile, and the table is listed (reading only
// the processes started since) when most of all ids went out. A copy's lock names its pid, so
// the locks of the data directories a caller names lead to their copies even when nothing
// else would (a launcher that replaced itself with Claude). The whole table is read afresh at
// the first scan, when asked for (Scan::full), when the table cannot tell which ids it handed
// out, and when the ids went all the way round. Whatever the way, the answers are those of a
// full scan, kernel order included.
class ProcessInspector {
public:
    enum class Scan {
        // The copies of the last scan, those started since and those named by the locks.
        sinceLast,
        // Every process of the table listed and read anew: for what must reach every copy.
        full,
    };

    // With `lockWatch`, the locks are read again only when it tells that they may have changed
    // (see KnownLocks); it outlives the inspector.
    ProcessInspector(const ProcessTable& table, Files& files, EntryWatch* lockWatch = nullptr);

    // The locks of `dataDirs` (the directories of the profiles, say) are read first.
    std::vector<RunningClaude> listRunningClaude(const ClaudeInstallation& installation, Scan scan = Scan::sinceLast,
                                                 const std::vector<std::string_view>& dataDirs = {});
    std::optional<Pid> pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                         const ClaudeInstallation& installation);

    // The same for a plain program, given in any form the process table can resolve.
    std::vector<RunningClaude> listRunningClaude(const std::string& binaryPath);
    std::optional<Pid> pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                         const std::string& binaryPath);

    // The window system a running process was told to use on its command line (see
    // ProcessIdentity::ozonePlatform); absent when it chooses by itself or cannot be read.
    std::optional<std::string> chosenWindowSystem(Pid pid) const;

    // Both absent, or both present and equal.
    static bool sameUserDataDir(const std::optional<std::string>& a, const std::optional<std::string>& b);

private:
    // What the scans have found out about one process of the table.
    struct KnownProcess {
        std::optional<std::string> program;
        // The scan that read the program. One that may be a copy has its program read at every
        // scan, in case it has replaced it since.
        std::uint64_t readIn = 0;
        // Its arguments marked it a helper: it stays one (Chromium's helpers never turn into a
        // main process), so it is not read again.
        bool helper = false;
        // It was listed: it was no child of a process of the program, and stays none (its
        // parent can only change by ending, and its children's reaper is no copy of Claude).
        bool listed = false;
    };
    // Where the table stood in its handing out of ids.
    struct Mark {
        Pid lastCreated = 0;
        std::optional<std::uint64_t> handedOut;
    };
    struct Snapshot {
        ClaudeInstallation installation;
        std::optional<Mark> mark;
        // The processes known: every one of the last listing, and those of the program found
        // since. One that has ended may linger until its id is handed out again.
        std::unordered_map<Pid, KnownProcess> processes;
        // Those of them that run the program and may be main processes, in kernel order.
        std::vector<Pid> mayBeCopies;
        // Entries added since the last listing.
        std::size_t probed = 0;
        // This scan's number.
        std::uint64_t scan = 1;
    };

    ClaudeInstallation programAt(const std::string& binaryPath) const;
    std::optional<Mark> currentMark() const;
    // The programs of the processes now, reading only what the table requires.
    Snapshot& currentPrograms(const ClaudeInstallation& installation, Scan scan);
    // A snapshot of a listing of the table; only the processes started after `since` are read
    // anew when `last` is given.
    Snapshot listed(const ClaudeInstallation& installation, const std::optional<Mark>& now, Snapshot* last,
                    std::optional<Pid> since) const;
    // Looks at the processes whose ids were handed out after `after`, up to `upTo`.
    void probe(Snapshot& snapshot, Pid after, Pid upTo) const;
    // A program read anew for this process (started since, replaced, or named by a lock);
    // true when it runs the installation's. Kernel order is restored by `putInKernelOrder`.
    bool readAnew(Snapshot& snapshot, Pid pid) const;
    // Reads the program of the parents of processes of the program read anew: a known process
    // may have replaced its program since (a launcher that execs Claude), and a copy's main
    // process soon starts helpers. True when one of them runs the program now.
    bool readParentsAnew(Snapshot& snapshot, const std::vector<Pid>& started) const;
    // Sorts the snapshot's possible copies into kernel order, in place.
    void putInKernelOrder(Snapshot& snapshot) const;

    // A listing goes in three steps: the scan (currentPrograms, then the processes the locks
    // name), the classifying of each possible copy, and the lock owners' claims on directories.
    // What a possible copy turned out to be at this scan.
    struct Classified {
        enum Kind {
            // It runs another program now, has ended, or is a helper: no longer kept.
            gone,
            // It may still be a copy, though it is not listed now.
            possible,
            // A main process of the installation, listed.
            copy,
        } kind;
        std::optional<std::string> userDataDir = std::nullopt;
    };
    // Reads anew the processes the locks of `dataDirs` name, that the scan has not read.
    void readLockNamed(Snapshot& snapshot, const std::vector<std::string_view>& dataDirs);
    // The main processes among the possible copies, which keep only those that may still be.
    std::vector<RunningClaude> classifyPossibleCopies(Snapshot& snapshot);
    Classified classify(Snapshot& snapshot, Pid pid);
    // Whether the process is a child of one that runs the same program.
    bool forkedFromTheProgram(const Snapshot& snapshot, Pid pid, const std::string& executable) const;
    // Whether the process comes from the installation's own image (always, for no AppImage).
    bool fromThisImage(const ClaudeInstallation& installation, Pid pid, const std::string& executable) const;
    // Leaves out the second starts: processes whose directory's lock names another listed one.
    static std::vector<RunningClaude> withoutHandedOver(std::vector<RunningClaude> found, KnownLocks& locks);

    const ProcessTable& table_;
    Files& files_;
    // The owners the locks name, taken in anew at each listing.
    KnownLocks locks_;
    std::optional<Snapshot> snapshot_;
};

}  // namespace qv
