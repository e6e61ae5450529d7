#pragma once

#include <string>

namespace qv {

// Measures text in the tag font: the desktop's UI font at 10 points, semibold.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The advance width of the text, unrounded.
    virtual double tagTextWidth(const std::string& text) = 0;
};

}  // namespace qv
