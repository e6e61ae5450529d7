/*
 * Classifies a single key file line by its first character after trimming, then by whether it
 * holds an equals sign.
 */
#include "linux/system/KeyFileLine.h"

namespace qv {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

}  // namespace

KeyFileLine readKeyFileLine(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') return {};
    if (line.front() == '[') {
        // A header without its closing bracket starts a group that no reader names.
        if (!line.ends_with(']')) return {KeyFileLine::Kind::group, {}, {}, {}};
        // The name between the brackets is taken as it stands, inner spaces included.
        return {KeyFileLine::Kind::group, std::string(line.substr(1, line.size() - 2)), {}, {}};
    }
    // Only the first equals sign separates, so "Exec=app --x=1" gives the value "app --x=1".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    return {KeyFileLine::Kind::entry, {}, std::string(trimmed(line.substr(0, equals))),
            std::string(trimmed(line.substr(equals + 1)))};
}

}  // namespace qv
