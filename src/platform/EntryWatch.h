#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

// Tells which of the paths it follows may now lead to something else than at the last look: the
// entry at the path made, replaced, removed or renamed, or any folder on the way to it (links on
// the way followed, the last part of the path not), so that a reader can keep what it read at a
// path until then.
class EntryWatch {
public:
    virtual ~EntryWatch() = default;

    // Starts following an absolute path; what lies there is to be read after this returns. False
    // when it cannot be followed (a relative path, a folder on the way that cannot be watched, the
    // system's limit on watches reached): it is then in every answer of takeChanged.
    virtual bool follow(const std::string& path) = 0;
    // Stops following the path.
    virtual void forget(const std::string& path) = 0;
    // The followed paths that may lead elsewhere since the last ask (or since they were followed),
    // those that cannot be followed among them; absent when any of them may (changes were missed).
    // Each one told is followed anew before the answer, so that a change after it is told by a
    // later ask: what is read at the path after the answer holds until then.
    virtual std::optional<std::vector<std::string>> takeChanged() = 0;
};

}  // namespace qv
