/*
 * Turns a tag's text, colour and style into a drawing description, measuring the text only for a
 * chip.
 */
#include "core/tags/TagView.h"

#include <algorithm>
#include <cmath>

#include "core/profiles/ProfileColor.h"
#include "core/tags/RectMath.h"
#include "platform/TextMeasurer.h"

namespace qv {

// A text 50.2 wide gives ceil(64.2) = 65; one 130 wide is capped at 140.
double TagView::chipLength(TextMeasurer& measurer, const std::string& text) {
    return std::min(std::ceil(measurer.tagTextWidth(text) + lengthAllowance), maximumChipLength);
}

TagDrawing TagView::drawing(TextMeasurer& measurer) const {
    TagDrawing d;
    d.color = color;
    if (style == WindowOverlayStyle::dot) {
        d.shape = TagDrawing::Shape::dot;
        return d;
    }
    d.shape = TagDrawing::Shape::chip;
    d.quarterTurns = isVertical ? (isLeftSide ? 1 : -1) : 0;
    const double length = chipLength(measurer, text);
    // The chip is centred on the origin and described unturned, even when vertical; quarterTurns
    // carries the rotation.
    d.chipRect = makeRect(-length / 2, -chipThickness / 2, length, chipThickness);
    d.cornerRadius = chipCornerRadius;
    d.text = text;
    d.textColor = ProfileColor::contrastingTextColor(color);
    d.textLeft = minX(d.chipRect) + textInset;
    d.textWidth = length - 2 * textInset;
    return d;
}

}  // namespace qv
