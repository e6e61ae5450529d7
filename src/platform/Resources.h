#pragma once

#include <optional>
#include <string>

namespace qv {

// The application's resource files, installed beside it.
class Resources {
public:
    virtual ~Resources() = default;
    // The whole content of the named resource; absent when it cannot be read.
    virtual std::optional<std::string> read(const std::string& name) const = 0;
};

}  // namespace qv
