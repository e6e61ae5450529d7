#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

// Reads every event queued on a non-blocking inotify descriptor and hands each, in order, to
// take. Returns whether anything was read at all.
template <typename Take>
bool readQueuedInotifyEvents(int fd, Take&& take) {
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return any;  // EAGAIN: nothing more queued
        any = true;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            take(*event);
        }
    }
}

}  // namespace qv
