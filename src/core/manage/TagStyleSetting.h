#pragma once

#include <string>

namespace qv {

// The window tags' style as the Settings tab reads and sets it, in its stored text form: "chip"
// for the name chip, "dot" for the coloured dot.
class TagStyleSetting {
public:
    virtual ~TagStyleSetting() = default;
    virtual std::string style() const = 0;
    virtual void setStyle(const std::string& style) = 0;
};

}  // namespace qv
