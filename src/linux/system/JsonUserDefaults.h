#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/UserDefaults.h"

namespace qv {

class HomeDirectory;

// User defaults kept in one JSON file, each value with its type:
//
//   { "ClaudeAppPath" : { "type" : "text", "value" : "/Applications/Claude.app" }, ... }
//
// The file is read at construction and read again before every change, so that an edit made by
// hand while the agent runs is kept: the change is applied to what the file holds at that moment.
// It is replaced atomically (a temporary file in the same directory, synced, then renamed over
// it), so a crash or a full disk at any moment leaves either the old or the new file.
//
// Each entry is decoded on its own: one that does not decode (an unknown type, a value of the
// wrong kind) reads as absent, so its key falls back to its default, and it is written back
// unchanged. Only a file that is not a JSON object at all, is larger than 1 MiB (never read whole)
// or is not a regular file (a FIFO, a device, a directory: never waited on or read) is moved
// aside as <name>.corrupt-<UTC time> (said once on standard error), so nothing in it is lost. A
// file that cannot be read (no permission, an I/O error) is said to be so and left where it is.
// Where a file is left or cannot be moved aside, changes stay in memory rather than overwrite it.
class JsonUserDefaults : public UserDefaults {
public:
    explicit JsonUserDefaults(std::filesystem::path file);

    // <config>/quillvesper/defaults.json, where <config> is $XDG_CONFIG_HOME when that is an
    // absolute path, else <home>/.config.
    static std::filesystem::path defaultPath(const HomeDirectory& home);

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, const DefaultsValue& value) override;

    const std::filesystem::path& path() const { return file_; }

private:
    void removeStaleTemporaries() const;
    void load();
    void moveAside(const char* reason);
    bool save() const;

    std::filesystem::path file_;
    bool writable_ = true;
    // Values may be set from a background completion as well as from the main thread.
    mutable std::mutex mutex_;
    // Every entry as the file holds it, those that do not decode included.
    nlohmann::json entries_;
    std::map<std::string, DefaultsValue> values_;
    // Changes made since the last successful write.
    std::map<std::string, DefaultsValue> pending_;
};

}  // namespace qv
