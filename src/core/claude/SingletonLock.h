#pragma once

#include <optional>
#include <string>

#include "platform/Pid.h"

namespace qv {

// Chromium's single-instance lock: <data directory>/SingletonLock, a symbolic link
// whose target is "<host>-<pid of the main process>".
namespace SingletonLock {

// The pid the lock of this data directory names; absent without a readable lock.
std::optional<Pid> ownerOf(const std::string& userDataDir);

}  // namespace SingletonLock

}  // namespace qv
