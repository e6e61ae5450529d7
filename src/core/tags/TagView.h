#pragma once

#include <string>

#include "core/tags/WindowOverlayStyle.h"
#include "platform/Color.h"
#include "platform/TagPanel.h"

namespace qv {

class TextMeasurer;

// The tag's look: a name chip in the profile's colour or a plain dot. The panel
// backend paints exactly what drawing() describes.
class TagView {
public:
    static constexpr double chipThickness = 13;
    static constexpr double chipCornerRadius = 6.5;
    static constexpr double textInset = 7;
    static constexpr double lengthAllowance = 14;
    static constexpr double maximumChipLength = 140;
    static constexpr double dotSize = 11;

    // min(ceil(text width + 14), 140), measured afresh at every call.
    static double chipLength(TextMeasurer& measurer, const std::string& text);

    TagView(std::string text, Color color, WindowOverlayStyle style, bool isVertical, bool isLeftSide)
        : text(std::move(text)), color(color), style(style), isVertical(isVertical), isLeftSide(isLeftSide) {}

    TagDrawing drawing(TextMeasurer& measurer) const;

    std::string text;
    Color color;
    WindowOverlayStyle style;
    bool isVertical;
    // A vertical chip at a left corner reads upward, at a right corner downward,
    // the tops of its letters toward the window's nearer side edge.
    bool isLeftSide;
};

}  // namespace qv
