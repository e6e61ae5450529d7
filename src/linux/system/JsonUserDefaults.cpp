#include "linux/system/JsonUserDefaults.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "linux/system/AtomicFile.h"
#include "linux/system/PosixFiles.h"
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
    const std::string& contents = file.contents;
    json document = json::parse(contents, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) {
        moveAside("is not a settings file");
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
    entries_[key] = encode(value);
    pending_[key] = value;
    if (writable_ && save()) pending_.clear();
}

bool JsonUserDefaults::save() const {
    // Keys and texts come from the program itself; anything that is not UTF-8 is replaced, not fatal.
    const std::string data = entries_.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // Failures to persist are tolerated; the values stay in memory.
    return !writeFileAtomically(file_, data);
}

}  // namespace qv
