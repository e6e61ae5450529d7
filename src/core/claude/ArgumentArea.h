#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// A process's argument area as the kernel hands it out on macOS
// (KERN_PROCARGS2): argc, the executable path, then the arguments.
struct ArgumentArea {
    std::string executablePath;
    std::vector<std::string> arguments;  // argument 0 first
    friend bool operator==(const ArgumentArea&, const ArgumentArea&) = default;
};

// Absent when the data is too short or the executable path is empty.
std::optional<ArgumentArea> parseArgumentArea(const unsigned char* data, std::size_t length);

}  // namespace qv
