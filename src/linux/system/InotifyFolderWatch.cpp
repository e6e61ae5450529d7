#include "linux/system/InotifyFolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include "linux/system/InotifyEvents.h"

namespace qv {

namespace {

// Everything that can change what reading the folder's entries gives.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

InotifyFolderWatch::InotifyFolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

InotifyFolderWatch::~InotifyFolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool InotifyFolderWatch::addWatch() {
    if (fd_ < 0 || folder_.empty()) return false;
    watch_ = ::inotify_add_watch(fd_, folder_.c_str(), watchedEvents);
    return watch_ >= 0;
}

bool InotifyFolderWatch::watch(const std::string& folder) {
    if (fd_ >= 0 && watch_ >= 0) ::inotify_rm_watch(fd_, watch_);
    watch_ = -1;
    folder_ = folder;
    if (!addWatch()) return false;
    takeChanges();  // what happened before is not news to the caller
    return true;
}

bool InotifyFolderWatch::takeChanges() {
    bool changed = false;
    drain(changed);
    return changed;
}

std::optional<std::set<std::string>> InotifyFolderWatch::takeChangedNames() {
    bool changed = false;
    return drain(changed);
}

std::optional<std::set<std::string>> InotifyFolderWatch::drain(bool& changed) {
    changed = true;
    if (fd_ < 0) return std::nullopt;
    std::optional<std::set<std::string>> names{std::in_place};
    changed = readQueuedInotifyEvents(fd_, [&](const inotify_event& event) {
        // The folder itself went away or was moved (or the kernel dropped the watch): its
        // path is watched anew below.
        if (watch_ >= 0 && event.wd == watch_ && (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
            if (!(event.mask & IN_IGNORED)) ::inotify_rm_watch(fd_, watch_);
            watch_ = -1;
        }
        // Events were dropped, or one is about the folder rather than an entry: which
        // entries changed is not known.
        if ((event.mask & IN_Q_OVERFLOW) || event.wd != watch_ || event.len == 0)
            names.reset();
        else if (names)
            names->insert(event.name);  // NUL-padded to its length
    });
    if (watch_ < 0) {
        addWatch();
        changed = true;
        return std::nullopt;
    }
    return names;
}

}  // namespace qv
