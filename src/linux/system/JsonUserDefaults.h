#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/UserDefaults.h"

namespace qv {

class HomeDirectory;

// User defaults kept in one JSON file, each value with its type:
//
//   { "ClaudeAppPath" : { "type" : "text", "value" : "/Applications/Claude.app" }, ... }
//
// The file is read once, at construction, and replaced atomically on every change (a temporary
// file in the same directory, synced, then renamed over it). A file that cannot be read or
// understood reads as empty and is moved aside as <name>.corrupt-<UTC time>, so nothing in it is
// lost; if it cannot be moved aside, changes stay in memory rather than overwrite it.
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
    void load();
    void moveAside();
    void save() const;

    std::filesystem::path file_;
    bool writable_ = true;
    // Values may be set from a background completion as well as from the main thread.
    mutable std::mutex mutex_;
    std::map<std::string, DefaultsValue> values_;
};

}  // namespace qv
