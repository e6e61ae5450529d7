#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// Environment variables in their order; names are unique.
using Environment = std::vector<std::pair<std::string, std::string>>;

// One start of a program, decided in full before anything happens: what the launcher does and
// nothing else. Compared whole. (Each member has its initialiser so that a plan may name only
// its first members.)
struct LaunchPlan {
    // Started directly, no shell.
    std::string executable;
    // Exactly these after argument 0, which is the executable itself.
    std::vector<std::string> arguments{};
    // Absent: the launching process's own, untouched.
    std::optional<Environment> environment{};
    // Made before the start, in this order, each with the parents it lacks; one that cannot be
    // made does not stop the start.
    std::vector<std::string> foldersToCreate{};

    friend bool operator==(const LaunchPlan&, const LaunchPlan&) = default;
};

}  // namespace qv
