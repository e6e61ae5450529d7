#pragma once

#include "platform/Pid.h"

namespace qv {

// The raw pidfd calls, through syscall() so they work whatever the C library offers.
namespace Pidfd {

// A new close-on-exec pidfd for the process, or -1 (no such process, or no pidfd support).
int open(Pid pid);
// Whether the process behind the pidfd has exited (reaped or not). Does not block.
bool hasExited(int pidfd);
// pidfd_send_signal; true when it was sent.
bool sendSignal(int pidfd, int signal);

}  // namespace Pidfd

}  // namespace qv
