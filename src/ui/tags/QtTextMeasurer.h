#pragma once

#include <QFont>

#include "platform/TextMeasurer.h"

namespace qv {

// Text widths in the tag font, the desktop's UI font at 10 pixels, semibold.
class QtTextMeasurer : public TextMeasurer {
public:
    double tagTextWidth(const std::string& text) override;

    // The tag font; the application's font is read each time, so a change of the
    // desktop's font reaches the next layout.
    static QFont tagFont();
};

}  // namespace qv
