#pragma once

#include <string>

namespace qv {

// A profile with both directories absolute.
struct ResolvedProfile {
    std::string name;
    std::string codeDir;
    std::string appDir;
    friend bool operator==(const ResolvedProfile&, const ResolvedProfile&) = default;
};

}  // namespace qv
