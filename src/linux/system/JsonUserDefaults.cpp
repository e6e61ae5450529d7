#include "linux/system/JsonUserDefaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "linux/system/AtomicFile.h"
#include "linux/system/SystemLog.h"
#include "platform/HomeDirectory.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace qv {

namespace {

// JSON has no NaN or infinity; those are stored as text so that the file always reads back.
json encodeNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

std::optional<double> decodeNumber(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (value == "nan") return std::nan("");
    if (value == "inf") return HUGE_VAL;
    if (value == "-inf") return -HUGE_VAL;
    return std::nullopt;
}

json encode(const DefaultsValue& value) {
    struct Visitor {
        json operator()(const std::string& text) const { return {{"type", "text"}, {"value", text}}; }
        json operator()(double number) const { return {{"type", "number"}, {"value", encodeNumber(number)}}; }
        json operator()(bool flag) const { return {{"type", "bool"}, {"value", flag}}; }
        json operator()(const Date& date) const {
            return {{"type", "date"}, {"value", encodeNumber(date.secondsSince1970)}};
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<DefaultsValue> decode(const json& entry) {
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value")) return std::nullopt;
    const json& type = entry["type"];
    const json& value = entry["value"];
    if (type == "text" && value.is_string()) return value.get<std::string>();
    if (type == "bool" && value.is_boolean()) return value.get<bool>();
    if (type == "number") {
        if (auto number = decodeNumber(value)) return *number;
    }
    if (type == "date") {
        if (auto seconds = decodeNumber(value)) return Date{*seconds};
    }
    return std::nullopt;
}

enum class ReadOutcome { ok, missing, failed };

ReadOutcome readWholeFile(const fs::path& path, std::string& contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadOutcome::failed;  // also a directory (EISDIR)
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadOutcome::ok;
}

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Renames without replacing anything already at `to`.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

}  // namespace

JsonUserDefaults::JsonUserDefaults(fs::path file) : file_(std::move(file)), entries_(json::object()) {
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
    std::string contents;
    switch (readWholeFile(file_, contents)) {
        case ReadOutcome::missing:
            return;  // nothing to keep; what is in memory stays
        case ReadOutcome::failed:
            moveAside();
            return;
        case ReadOutcome::ok:
            break;
    }
    json document = json::parse(contents, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) {
        moveAside();
        return;
    }
    std::map<std::string, DefaultsValue> values;
    for (const auto& [key, entry] : document.items()) {
        if (auto value = decode(entry)) values.emplace(key, std::move(*value));
    }
    // Changes that could not be written yet (a full disk, say) still stand.
    for (const auto& [key, value] : pending_) {
        document[key] = encode(value);
        values[key] = value;
    }
    entries_ = std::move(document);
    values_ = std::move(values);
}

void JsonUserDefaults::moveAside() {
    const std::string base = file_.string() + ".corrupt-" + utcTimestamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(file_, target)) {
            std::fprintf(stderr, "quillvesper: %s is not a settings file; kept it as %s\n", file_.c_str(),
                         target.c_str());
            return;
        }
        if (errno != EEXIST) break;
    }
    if (writable_)
        std::fprintf(stderr, "quillvesper: %s is not a settings file and cannot be moved aside; "
                             "settings will not be saved\n", file_.c_str());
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
    entries_[key] = encode(value);
    pending_[key] = value;
    if (writable_ && save()) pending_.clear();
}

bool JsonUserDefaults::save() const {
    // Keys and texts come from the program itself; anything that is not UTF-8 is replaced, not fatal.
    const std::string data = entries_.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // Failures to persist are tolerated; the values stay in memory.
    const std::error_code error = writeFileAtomically(file_, data);
    if (error) qCInfo(systemLog, "cannot save the settings to %s: %s", file_.c_str(), error.message().c_str());
    return !error;
}

}  // namespace qv
