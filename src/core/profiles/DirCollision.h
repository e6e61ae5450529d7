#pragma once

#include <string>

namespace qv {

// Two profiles that share one directory.
struct DirCollision {
    std::string profileA;
    std::string profileB;
    std::string dir;
    std::string kind;  // "Claude Code" or "Claude Desktop"
    friend bool operator==(const DirCollision&, const DirCollision&) = default;
};

}  // namespace qv
