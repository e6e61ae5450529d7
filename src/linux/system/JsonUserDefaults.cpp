#include "linux/system/JsonUserDefaults.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "linux/system/AtomicFile.h"
#include "linux/system/PosixFiles.h"
#include "linux/system/PrivateFolders.h"
#include "linux/system/SettingsFileCodec.h"
#include "linux/system/SystemLog.h"
#include "platform/HomeDirectory.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace qv {

namespace {

// Far above what the settings ever hold, far below what would strain memory to read.
constexpr std::size_t maximumFileBytes = 1024 * 1024;

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace

JsonUserDefaults::JsonUserDefaults(fs::path file) : file_(std::move(file)), entries_(json::object()) {
    // The settings' folder is the agent's own; they are the user's alone.
    if (const auto was = PrivateFolders::narrow(file_.parent_path()))
        qCWarning(systemLog, "%s could be read by other users (mode %03o); it is now yours alone",
                  file_.parent_path().c_str(), *was);
    removeStaleTemporaries();
    load();
}

void JsonUserDefaults::removeStaleTemporaries() const {
    // A writer killed between creating its temporary file and renaming it leaves the file behind.
    const std::string prefix = atomicTemporaryPrefix(file_);
    std::error_code error;
    for (fs::directory_iterator it(file_.parent_path(), error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with(prefix)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

fs::path JsonUserDefaults::defaultPath(const HomeDirectory& home) {
    return fs::path(home.configHome()) / "quillvesper" / "defaults.json";
}

void JsonUserDefaults::load() {
    const Files::ReadResult file = PosixFiles::read(file_, maximumFileBytes);
    switch (file.status) {
        case Files::ReadStatus::missing:
            return;  // nothing to keep; what is in memory stays
        case Files::ReadStatus::failed:
            // Kept where it is: a file that cannot be read now may well be the user's settings.
            if (writable_)
                std::fprintf(stderr, "quillvesper: %s cannot be read (%s); settings will not be saved\n",
                             file_.c_str(), file.error.message().c_str());
            writable_ = false;
            return;
        case Files::ReadStatus::notAFile:
            moveAside("is not a regular file");
            return;
        case Files::ReadStatus::tooLarge:
            moveAside("is larger than 1 MiB, too large for a settings file");
            return;
        case Files::ReadStatus::read:
            break;
    }
    auto parsed = SettingsFileCodec::parse(file.contents);
    if (!parsed) {
        moveAside("is not a settings file");
        return;
    }
    json document = std::move(*parsed);
    std::map<std::string, DefaultsValue> values;
    for (const auto& [key, entry] : document.items()) {
        if (auto value = SettingsFileCodec::decode(entry)) values.emplace(key, std::move(*value));
    }
    // Changes that could not be written yet (a full disk, say) still stand.
    for (const auto& [key, value] : pending_) {
        document[key] = SettingsFileCodec::encode(value);
        values[key] = value;
    }
    entries_ = std::move(document);
    values_ = std::move(values);
}

void JsonUserDefaults::moveAside(const char* reason) {
    const std::string base = file_.string() + ".corrupt-" + utcTimestamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(file_, target)) {
            std::fprintf(stderr, "quillvesper: %s %s; kept it as %s\n", file_.c_str(), reason, target.c_str());
            return;
        }
        if (errno != EEXIST) break;
    }
    if (writable_)
        std::fprintf(stderr, "quillvesper: %s %s and cannot be moved aside; settings will not be saved\n",
                     file_.c_str(), reason);
    writable_ = false;  // the unreadable file stays where it is, untouched
}

std::optional<DefaultsValue> JsonUserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void JsonUserDefaults::set(const std::string& key, const DefaultsValue& value) {
    std::lock_guard lock(mutex_);
    if (writable_) load();  // keep what was changed in the file meanwhile
    values_[key] = value;
    entries_[key] = SettingsFileCodec::encode(value);
    pending_[key] = value;
    if (writable_ && save()) pending_.clear();
}

bool JsonUserDefaults::save() const {
    const std::string data = SettingsFileCodec::serialize(entries_);
    // Failures to persist are tolerated; the values stay in memory.
    const std::error_code error = writeFileAtomically(file_, data);
    if (error) qCWarning(systemLog, "cannot save the settings to %s: %s", file_.c_str(), error.message().c_str());
    return !error;
}

}  // namespace qv
