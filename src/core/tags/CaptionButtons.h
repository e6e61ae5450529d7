#pragma once

#include <string_view>

namespace qv {

// The buttons a window that draws its own title bar puts in it: how many sit at each end.
// Their size is not published anywhere; it is taken from Chromium's frame, the largest of
// those Claude Desktop's may look like, so that a tag laid clear of them stays clear.
struct CaptionButtons {
    static constexpr double buttonWidth = 32;
    static constexpr double titleBarHeight = 40;

    int left = 0;
    int right = 3;

    // From GTK's form ("icon:minimize,maximize,close"): the names before the colon are at the
    // left end, those after it at the right; only minimize, maximize and close are buttons a
    // window draws. Without a colon every button is at the right end.
    static CaptionButtons fromLayout(std::string_view layout);

    double leftWidth() const { return left * buttonWidth; }
    double rightWidth() const { return right * buttonWidth; }

    friend bool operator==(const CaptionButtons&, const CaptionButtons&) = default;
};

}  // namespace qv
