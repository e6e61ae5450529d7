/*
 * Counts the minimize, maximize and close names on either side of a layout's first colon.
 */
#include "core/tags/CaptionButtons.h"

namespace qv {

namespace {

// The window buttons among the comma-separated names (spaces around a name are allowed).
int countButtons(std::string_view names) {
    int count = 0;
    while (!names.empty()) {
        const auto comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name == "minimize" || name == "maximize" || name == "close") ++count;
        if (comma == std::string_view::npos) break;
        // The comma goes too, so the loop moves on; an empty piece counts nothing and a repeated
        // name counts again.
        names.remove_prefix(comma + 1);
    }
    return count;
}

}  // namespace

CaptionButtons CaptionButtons::fromLayout(std::string_view layout) {
    // "icon:minimize,maximize,close" gives {0, 3}, since icon is none of the counted names.
    const auto colon = layout.find(':');
    if (colon == std::string_view::npos) return {0, countButtons(layout)};
    return {countButtons(layout.substr(0, colon)), countButtons(layout.substr(colon + 1))};
}

}  // namespace qv
