#include "linux/system/JsonUserDefaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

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

bool writeAll(int fd, const std::string& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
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

JsonUserDefaults::JsonUserDefaults(fs::path file) : file_(std::move(file)) { load(); }

fs::path JsonUserDefaults::defaultPath(const HomeDirectory& home) {
    return fs::path(home.configHome()) / "quillvesper" / "defaults.json";
}

void JsonUserDefaults::load() {
    std::string contents;
    switch (readWholeFile(file_, contents)) {
        case ReadOutcome::missing:
            return;
        case ReadOutcome::failed:
            moveAside();
            return;
        case ReadOutcome::ok:
            break;
    }
    const json document = json::parse(contents, nullptr, /*allow_exceptions=*/false);
    std::map<std::string, DefaultsValue> values;
    bool understood = document.is_object();
    if (understood) {
        for (const auto& [key, entry] : document.items()) {
            auto value = decode(entry);
            if (!value) {
                understood = false;
                break;
            }
            values.emplace(key, std::move(*value));
        }
    }
    if (!understood) {
        moveAside();
        return;
    }
    values_ = std::move(values);
}

void JsonUserDefaults::moveAside() {
    const std::string base = file_.string() + ".corrupt-" + utcTimestamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(file_, target)) return;
        if (errno != EEXIST) break;
    }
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
    values_[key] = value;
    if (writable_) save();
}

void JsonUserDefaults::save() const {
    json document = json::object();
    for (const auto& [key, value] : values_) document[key] = encode(value);
    // Keys and texts come from the program itself; anything that is not UTF-8 is replaced, not fatal.
    const std::string data = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

    std::error_code ignored;
    fs::create_directories(file_.parent_path(), ignored);
    std::string temporary = file_.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;  // failures to persist are tolerated; the values stay in memory
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    // Make the rename itself durable.
    const int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace qv
