#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Pid.h"

namespace qv {

// Reading one process's entries under /proc. Shared by the process table and
// PidfdProcess; every call tolerates a process that vanishes or cannot be read.
namespace ProcFs {

// The target of /proc/<pid>/exe, read into a stack buffer. Absent when the link
// cannot be read (another user's process, a kernel thread, a zombie, a gone pid).
//
// When the executable file has been removed or replaced since the process
// started (an application updated while running), the kernel appends
// " (deleted)" to the path. That suffix is dropped, so the process still reports
// the path it was started from, as the kernel's own exec path does elsewhere;
// it is kept only when a file of that very name is the running executable.
std::optional<std::string> executablePath(Pid pid);

// /proc/<pid>/cmdline split into its arguments, argument 0 first. Absent when it
// cannot be read or is empty (kernel threads, zombies).
std::optional<std::vector<std::string>> arguments(Pid pid);

// The parent's pid from /proc/<pid>/stat. Absent when it cannot be read.
std::optional<Pid> parentPid(Pid pid);

// The value of one variable in /proc/<pid>/environ (the environment the process was
// started with). Absent when unreadable (another user's process) or not set.
std::optional<std::string> environmentVariable(Pid pid, std::string_view name);

// Splits NUL-terminated strings; the last one may lack its NUL. Empty strings
// between NULs are real (empty) arguments and are kept.
std::vector<std::string> splitArguments(std::string_view cmdline);

}  // namespace ProcFs

}  // namespace qv
