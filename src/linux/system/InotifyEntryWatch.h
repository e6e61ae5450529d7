#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/EntryWatch.h"

namespace qv {

// EntryWatch over inotify. A path is walked as the kernel resolves it, and every folder on the way
// is watched for the entries made, removed, renamed or changed in their permissions under the name
// the path looks up in it (links on the way followed as the kernel follows them), so that whatever
// makes the path lead elsewhere is an event. The mount table is polled besides: a mount over a
// folder on the way is no event of the folder. Nothing wakes the agent: the queued events are read
// when asked, with one read that finds nothing while nothing changed. When the queue overflowed or
// the mounts changed, every path is walked anew and told. Beyond the user's limit of watches
// (fs.inotify.max_user_watches) a path cannot be followed and is told at every ask; that is said once.
class InotifyEntryWatch final : public EntryWatch {
public:
    InotifyEntryWatch();
    ~InotifyEntryWatch() override;
    InotifyEntryWatch(const InotifyEntryWatch&) = delete;
    InotifyEntryWatch& operator=(const InotifyEntryWatch&) = delete;

    bool follow(const std::string& path) override;
    void forget(const std::string& path) override;
    std::optional<std::vector<std::string>> takeChanged() override;

private:
    // A folder on the way to a followed path, watched, and the name the path looks up in it.
    struct Step {
        int watch;
        std::string name;
    };
    struct Followed {
        std::vector<Step> steps;
        // The last step looks up the entry itself: every folder on the way is there.
        bool reachesEntry = false;
    };
    // The followed paths (keys of followed_) that look up each name in a watched folder, each with
    // the number of its steps that do (a path may come through a folder twice, by a link).
    using Lookups = std::unordered_map<std::string, std::unordered_map<const std::string*, int>>;

    // Walks the path anew, watching the folders on its way before their entries are looked at.
    void walk(const std::string& path, Followed& followed);
    // False when a folder on the way cannot be watched.
    bool walkSteps(const std::string& path, std::vector<Step>& steps, bool& reachesEntry);
    // The folder's watch, or -1: then `vanished` tells whether it is no longer there.
    int watchFolder(const std::string& folder, bool& vanished);
    void release(const std::string* path, const std::vector<Step>& steps);
    // Adds the paths the queued events concern: to `changed` those whose entry itself changed, to
    // `moved` those whose way may lead elsewhere. False when events were lost.
    bool drain(std::unordered_set<const std::string*>& changed, std::unordered_set<const std::string*>& moved);
    bool mountsChanged() const;

    int fd_ = -1;
    int mounts_ = -1;
    std::unordered_map<std::string, Followed> followed_;
    // Those of them with a folder on the way that is not watched, told at every ask.
    std::unordered_set<const std::string*> unwatched_;
    std::unordered_map<int, Lookups> lookups_;
    // Watches were given back since a path could not be followed: it may be now.
    bool released_ = false;
    bool toldOfLimit_ = false;
};

}  // namespace qv
