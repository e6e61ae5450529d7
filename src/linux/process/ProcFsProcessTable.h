#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/ProcessTable.h"

namespace qv {

// The process table read from /proc.
//
// - allPids: the numerically named entries of /proc in the order the kernel lists them.
// - executablePath: the target of /proc/<pid>/exe. The kernel reports it with symbolic
//   links resolved, and without the " (deleted)" it appends to an executable removed or
//   replaced since the start (see ProcFs::executablePath). Absent when unreadable, which
//   is the normal outcome for other users' processes and kernel threads.
// - arguments: /proc/<pid>/cmdline split on NUL; absent when empty (kernel threads, zombies).
// - arguments is read until two reads agree: a process that rewrites its argument area
//   (Chromium's do, early in their lives) can otherwise be caught halfway through. The
//   last area accepted for each pid is kept, so an area read again unchanged is taken at
//   its first read; only a new or changed one is confirmed by a second.
// - parentPid: the fourth field of /proc/<pid>/stat.
// - environmentVariable: one entry of /proc/<pid>/environ.
// - reportedFormOf: the path with every symbolic link resolved (realpath), so a bundle
//   reached through a link compares equal to what executablePath reports; the path
//   itself when it cannot be resolved.
// - lastCreatedPid: the last field of /proc/loadavg, the id the kernel handed out last
//   (it hands them out in turn).
// - idsHandedOut: the "processes" line of /proc/stat, every fork and thread since boot.
//   The count is the whole system's, so inside a pid namespace it may run ahead of the
//   ids handed out there: that only costs a listing more often.
// - largestPid: one below /proc/sys/kernel/pid_max.
// - processesAmong: the listing of /proc entered at the first of the ids (the kernel lists
//   processes by id, threads not at all, and takes an offset into the listing from the id)
//   and left after the last: the cost is that of the processes among the ids, however many
//   ids there are. Where the listing cannot be entered so, the whole listing is filtered.
// - inKernelOrder: by id, as the kernel lists /proc.
// - hostName: gethostname, which Chromium writes into its locks.
//
// Apart from the accepted argument areas nothing is kept: every call reads /proc afresh. A
// scan costs one directory listing and one readlink per process, into a stack buffer.
class ProcFsProcessTable final : public ProcessTable {
public:
    std::vector<Pid> allPids() const override;
    std::optional<std::string> executablePath(Pid pid) const override;
    std::optional<std::vector<std::string>> arguments(Pid pid) const override;
    std::optional<Pid> parentPid(Pid pid) const override;
    std::optional<std::string> environmentVariable(Pid pid, const std::string& name) const override;
    std::string reportedFormOf(const std::string& executablePath) const override;
    std::optional<Pid> lastCreatedPid() const override;
    std::optional<std::uint64_t> idsHandedOut() const override;
    Pid largestPid() const override;
    std::vector<Pid> processesAmong(Pid after, Pid upTo) const override;
    std::vector<Pid> inKernelOrder(std::vector<Pid> pids) const override;
    std::optional<std::string> hostName() const override;

private:
    // Pruned to the listed processes by allPids once it holds more than a few.
    mutable std::unordered_map<Pid, std::vector<std::string>> acceptedArguments_;
};

}  // namespace qv
