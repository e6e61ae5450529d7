/*
 * Gathers output in a bounded buffer and splits it into lines only when asked; cut_ tells the
 * split that the first line may be incomplete.
 */
#include "linux/process/ErrorTail.h"

namespace qv {

void ErrorTail::append(std::string_view bytes) {
    if (bytes.size() >= keptBytes) {
        kept_.assign(bytes.substr(bytes.size() - keptBytes));
        cut_ = true;
        return;
    }
    kept_.append(bytes);
    if (kept_.size() <= keptBytes) return;
    // With 4000 bytes kept and 200 more appended, the oldest 104 go.
    kept_.erase(0, kept_.size() - keptBytes);
    cut_ = true;
}

std::vector<std::string> ErrorTail::lastLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (cut_) {
        const auto firstBreak = kept_.find('\n');
        // Without a line break the whole buffer is one cut line, so the result is empty.
        start = firstBreak == std::string::npos ? kept_.size() : firstBreak + 1;
    }
    while (start < kept_.size()) {
        auto end = kept_.find('\n', start);
        if (end == std::string::npos) end = kept_.size();
        std::string line = kept_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.size() > keptLines) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keptLines));
    return lines;
}

}  // namespace qv
