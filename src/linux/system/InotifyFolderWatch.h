#pragma once

#include <string>

#include "platform/FolderWatch.h"

namespace qv {

// FolderWatch over inotify. Nothing wakes the agent: the queued events are only drained when
// asked, with one read that finds nothing while the folder is unchanged. A folder that is
// removed or renamed away is watched again at the next ask, which reports a change.
class InotifyFolderWatch final : public FolderWatch {
public:
    InotifyFolderWatch();
    ~InotifyFolderWatch() override;
    InotifyFolderWatch(const InotifyFolderWatch&) = delete;
    InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

    bool watch(const std::string& folder) override;
    bool takeChanges() override;
    std::optional<std::set<std::string>> takeChangedNames() override;

private:
    bool addWatch();
    // Drains the queued events: the names they name, or absent when which cannot be told.
    std::optional<std::set<std::string>> drain(bool& changed);

    int fd_ = -1;
    int watch_ = -1;
    std::string folder_;
};

}  // namespace qv
