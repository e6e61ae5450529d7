#pragma once

#include <string_view>

namespace qv {

// Hands `visit` each line of `text` without its newline, as std::getline reads them: a last line
// without a newline counts, and a final newline starts no empty line. Stops when `visit` returns
// false. Kept off the streams, whose locale machinery a tray agent would page in for nothing.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (!visit(text.substr(0, end))) return;
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
}

}  // namespace qv
