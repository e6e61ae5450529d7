#pragma once

#include <optional>
#include <string>

#include "platform/Pid.h"

namespace qv {

class Files;

// Chromium's single-instance lock: <data directory>/SingletonLock, a symbolic link
// whose target is "<host>-<pid of the main process>".
namespace SingletonLock {

// Where the lock of a data directory lies.
std::string pathIn(const std::string& userDataDir);

// The pid the lock of this data directory names; absent without a readable lock. With the
// host's name given, a lock of another host (a data directory shared over the network) names
// no process here, and is absent too; without it, any host is taken.
std::optional<Pid> ownerOf(Files& files, const std::string& userDataDir, const std::optional<std::string>& host);

}  // namespace SingletonLock

}  // namespace qv
