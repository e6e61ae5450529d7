#pragma once

#include <optional>
#include <set>
#include <string>

namespace qv {

// Tells whether the entries of one folder may have changed, without reading the folder: so a
// reader can keep what it read until something there changes.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;

    // Starts watching the entries of `folder` (added, removed, renamed, written, their
    // permissions changed), in place of any folder watched before. False when it cannot be
    // watched.
    virtual bool watch(const std::string& folder) = 0;
    // Whether anything in the watched folder may have changed since the last call or since
    // watch(). True also when changes may have been missed, or nothing is watched.
    virtual bool takeChanges() = 0;
    // The same ask, telling which: the names of the entries that may have changed since the last
    // ask (empty when none did), or absent when that cannot be told (changes may have been missed,
    // the folder itself went or came anew, nothing is watched) and anything may have changed.
    virtual std::optional<std::set<std::string>> takeChangedNames() {
        if (takeChanges()) return std::nullopt;
        return std::set<std::string>{};
    }
};

}  // namespace qv
