#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The directories of a colon-separated search list ($PATH, $XDG_DATA_DIRS), in order. Only
// absolute entries count: an empty or relative one would name a place relative to wherever the
// reader happens to run.
inline std::vector<std::string> searchPathDirectories(std::string_view list) {
    std::vector<std::string> directories;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string_view entry = list.substr(start, end - start);
        if (entry.starts_with('/')) directories.emplace_back(entry);
        start = end + 1;
    }
    return directories;
}

}  // namespace qv
