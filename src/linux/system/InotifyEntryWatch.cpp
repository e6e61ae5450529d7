#include "linux/system/InotifyEntryWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

#include "linux/system/InotifyEvents.h"
#include "linux/system/PosixFiles.h"
#include "linux/system/SystemLog.h"

namespace qv {

namespace {

// What can make a name of a folder lead elsewhere: the entry made, removed, renamed from or to the
// name, or its permissions changed; and the folder itself going, or its file system unmounted.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The events about the watched folder itself that change what lies under it.
constexpr uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// As many links as the kernel follows in one path.
constexpr int mostLinks = 40;

// The parts of a path, "." and empty ones left out.
std::deque<std::string> partsOf(const std::string& path) {
    std::deque<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at && path.compare(at, end - at, ".") != 0) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::optional<std::string> linkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

std::string watchLimit() {
    std::string limit = PosixFiles::read("/proc/sys/fs/inotify/max_user_watches", 32).contents;
    limit.erase(std::min(limit.find_first_of(" \n"), limit.size()));
    return limit.empty() ? "unknown" : limit;
}

}  // namespace

InotifyEntryWatch::InotifyEntryWatch()
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), mounts_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0)
        qCWarning(systemLog) << "Cannot watch the data directories' locks (" << std::strerror(errno)
                             << "); each is read at every look";
}

InotifyEntryWatch::~InotifyEntryWatch() {
    if (fd_ >= 0) ::close(fd_);
    if (mounts_ >= 0) ::close(mounts_);
}

bool InotifyEntryWatch::follow(const std::string& path) {
    const auto [at, added] = followed_.try_emplace(path);
    if (added) walk(at->first, at->second);
    return !unwatched_.count(&at->first);
}

void InotifyEntryWatch::forget(const std::string& path) {
    const auto at = followed_.find(path);
    if (at == followed_.end()) return;
    release(&at->first, at->second.steps);
    unwatched_.erase(&at->first);
    followed_.erase(at);
}

std::optional<std::vector<std::string>> InotifyEntryWatch::takeChanged() {
    // Those told, and those of them whose way may have changed, to be walked anew.
    std::unordered_set<const std::string*> changed, moved;
    const bool lost = mountsChanged() | !drain(changed, moved);
    if (lost)
        for (const auto& [path, followed] : followed_) moved.insert(&path);
    // Those that could not be followed may be now that watches were given back.
    if (std::exchange(released_, false)) moved.insert(unwatched_.begin(), unwatched_.end());
    changed.insert(moved.begin(), moved.end());
    // Walked in the order of their paths, so that where watches run short the same ones get them.
    std::vector<const std::string*> inOrder(moved.begin(), moved.end());
    std::sort(inOrder.begin(), inOrder.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* path : inOrder) walk(*path, followed_.at(*path));
    if (lost) return std::nullopt;
    std::vector<std::string> told;
    told.reserve(changed.size() + unwatched_.size());
    for (const std::string* path : changed) told.push_back(*path);
    for (const std::string* path : unwatched_)
        if (!changed.count(path)) told.push_back(*path);
    return told;
}

void InotifyEntryWatch::walk(const std::string& path, Followed& followed) {
    // The new steps are taken before the old ones are given back, so that the folders both share
    // keep their watches (and the events already queued on them).
    std::vector<Step> steps;
    bool reachesEntry = false;
    const bool watched = walkSteps(path, steps, reachesEntry);
    for (const Step& step : steps) ++lookups_[step.watch][step.name][&path];
    release(&path, followed.steps);
    followed.steps = std::move(steps);
    followed.reachesEntry = watched && reachesEntry;
    if (watched) {
        unwatched_.erase(&path);
    } else {
        unwatched_.insert(&path);
        // Read at every ask: it needs no watches.
        release(&path, followed.steps);
        followed.steps.clear();
    }
}

bool InotifyEntryWatch::walkSteps(const std::string& path, std::vector<Step>& steps, bool& reachesEntry) {
    if (fd_ < 0 || !path.starts_with('/')) return false;
    std::deque<std::string> ahead = partsOf(path);
    std::string folder = "/";
    int links = 0;
    while (!ahead.empty()) {
        std::string name = std::move(ahead.front());
        ahead.pop_front();
        if (name == "..") {
            folder = parentOf(folder);
            continue;
        }
        bool vanished = false;
        const int watch = watchFolder(folder, vanished);
        // A folder that went since it was looked up: the step before it tells of that.
        if (watch < 0) return vanished;
        steps.push_back({watch, name});
        if (ahead.empty()) {  // the entry itself, links not followed
            reachesEntry = true;
            break;
        }
        // Looked up only now that its folder is watched: whatever changes it from here on is told.
        const std::string next = joined(folder, name);
        struct stat entry {};
        if (::lstat(next.c_str(), &entry) != 0) break;  // nothing there (yet), or not to be looked into
        if (S_ISDIR(entry.st_mode)) {
            folder = next;
            continue;
        }
        if (!S_ISLNK(entry.st_mode) || ++links > mostLinks) break;  // the path leads nowhere past it
        const std::optional<std::string> target = linkTarget(next);
        if (!target) break;  // replaced since: told
        const std::deque<std::string> through = partsOf(*target);
        ahead.insert(ahead.begin(), through.begin(), through.end());
        if (target->starts_with('/')) folder = "/";
    }
    return true;
}

int InotifyEntryWatch::watchFolder(const std::string& folder, bool& vanished) {
    const int watch = ::inotify_add_watch(fd_, folder.c_str(), watchedEvents);
    if (watch >= 0) return watch;
    const int error = errno;
    vanished = error == ENOENT || error == ENOTDIR;
    if ((error == ENOSPC || error == ENOMEM) && !std::exchange(toldOfLimit_, true))
        qCWarning(systemLog).noquote() << QString::fromStdString(
            "The limit of inotify watches (" + watchLimit() +
            ", fs.inotify.max_user_watches) is reached: the locks of the data directories past it are read "
            "at every look");
    return -1;
}

void InotifyEntryWatch::release(const std::string* path, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        const auto folder = lookups_.find(step.watch);
        if (folder == lookups_.end()) continue;  // the kernel dropped the watch
        const auto name = folder->second.find(step.name);
        if (name == folder->second.end()) continue;
        if (const auto counted = name->second.find(path); counted != name->second.end() && --counted->second == 0)
            name->second.erase(counted);
        if (!name->second.empty()) continue;
        folder->second.erase(name);
        if (!folder->second.empty()) continue;
        ::inotify_rm_watch(fd_, step.watch);
        lookups_.erase(folder);
        released_ = true;
    }
}

bool InotifyEntryWatch::drain(std::unordered_set<const std::string*>& changed,
                              std::unordered_set<const std::string*>& moved) {
    if (fd_ < 0) return true;
    bool complete = true;
    readQueuedInotifyEvents(fd_, [&](const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            complete = false;
            return;
        }
        const auto folder = lookups_.find(event.wd);
        if (folder == lookups_.end()) return;  // a watch given back
        if (event.mask & folderGone) {
            for (const auto& [name, paths] : folder->second)
                for (const auto& [path, count] : paths) moved.insert(path);
            if (event.mask & IN_IGNORED) lookups_.erase(folder);  // the kernel dropped it
        } else if (event.len > 0) {
            // Its name is NUL-padded to its length.
            const auto paths = folder->second.find(event.name);
            if (paths == folder->second.end()) return;
            for (const auto& [path, count] : paths->second) {
                // The entry at the path itself changed: the folders on the way stand as they were.
                const Followed& followed = followed_.at(*path);
                const bool itself = followed.reachesEntry && count == 1 && followed.steps.back().watch == event.wd &&
                                    followed.steps.back().name == paths->first;
                (itself ? changed : moved).insert(path);
            }
        }
    });
    return complete;
}

bool InotifyEntryWatch::mountsChanged() const {
    if (mounts_ < 0) return false;
    pollfd mounts{mounts_, POLLPRI, 0};
    return ::poll(&mounts, 1, 0) > 0 && (mounts.revents & (POLLPRI | POLLERR));
}

}  // namespace qv
