#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/TextLines.h"

namespace qv {

// One line of a key file (a desktop entry, mimeapps.list, a Flatpak's metadata, GTK's
// settings.ini) as their readers take it, which is how GLib's key-file reader takes it too: white
// space (spaces, tabs, a carriage return) around the line, a key and a value does not count.
struct KeyFileLine {
    enum class Kind {
        ignored,  // empty, a comment, or without "="
        group,    // "[name]": `group` holds the name
        entry,    // "key=value": `key` and `value` hold them
    };
    Kind kind = Kind::ignored;
    std::string group;
    std::string key;
    std::string value;
};

namespace keyFileText {

inline std::string_view trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

}  // namespace keyFileText

inline KeyFileLine readKeyFileLine(std::string_view line) {
    line = keyFileText::trimmed(line);
    if (line.empty() || line.front() == '#') return {};
    if (line.front() == '[') {
        // A header without its closing bracket starts a group that no reader names.
        if (!line.ends_with(']')) return {KeyFileLine::Kind::group, {}, {}, {}};
        return {KeyFileLine::Kind::group, std::string(line.substr(1, line.size() - 2)), {}, {}};
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    return {KeyFileLine::Kind::entry, {}, std::string(keyFileText::trimmed(line.substr(0, equals))),
            std::string(keyFileText::trimmed(line.substr(equals + 1)))};
}

// Hands `visit` every entry of a key file's text in order, with the name of the group it lies
// in ("" before the first header and after a broken one); stops when `visit` returns false.
inline void forEachKeyFileEntry(std::string_view text,
                                const std::function<bool(const std::string& group, const KeyFileLine& entry)>& visit) {
    std::string group;
    forEachLine(text, [&](std::string_view text) {
        KeyFileLine line = readKeyFileLine(text);
        if (line.kind == KeyFileLine::Kind::group) group = std::move(line.group);
        return line.kind != KeyFileLine::Kind::entry || visit(group, line);
    });
}

// The value of the first `key` in `group`.
inline std::optional<std::string> keyFileValue(std::string_view text, std::string_view group, std::string_view key) {
    std::optional<std::string> value;
    forEachKeyFileEntry(text, [&](const std::string& in, const KeyFileLine& entry) {
        if (in == group && entry.key == key) value = entry.value;
        return !value;
    });
    return value;
}

}  // namespace qv
