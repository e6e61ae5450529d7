#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The end of what a process wrote to its standard error: only the last bytes are kept, so a
// program that writes without end costs no more than one that writes a line.
class ErrorTail {
public:
    static constexpr std::size_t keptBytes = 4096;
    static constexpr std::size_t keptLines = 10;

    void append(std::string_view bytes);
    // The last lines, oldest first, without empty ones; a line cut by the bound is left out.
    std::vector<std::string> lastLines() const;

private:
    std::string kept_;
    // Whatever is kept no longer starts at a line's start.
    bool cut_ = false;
};

}  // namespace qv
