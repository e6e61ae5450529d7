/*
 * Computes where a window's tag lies and whether it shows, from plain rectangles and with no state
 * kept between calls. frame turns a corner and insets into a rectangle, moves it off the title-bar
 * buttons, then holds it on the screen; dropped goes the other way, from a panel's position to a
 * placement. Both count y upward, while seenPart and isShown need y growing downward; flipped
 * converts between the two.
 */
#include "core/tags/TagLayout.h"

#include <algorithm>

#include "core/tags/RectMath.h"
#include "core/tags/TagView.h"

namespace qv::TagLayout {

Size tagSize(WindowOverlayStyle style, bool isVertical, double chipLength) {
    if (style == WindowOverlayStyle::dot) return {TagView::dotSize, TagView::dotSize};
    if (isVertical) return {TagView::chipThickness, chipLength};
    return {chipLength, TagView::chipThickness};
}

Rect flipped(const Rect& rect, double primaryTop) {
    // Its own inverse: with primaryTop 1000, a height of 50 at y 100 goes to 850, and 850 back to
    // 100.
    return makeRect(rect.origin.x, primaryTop - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
}

std::optional<ScreenInfo> screenContaining(const Rect& rect, const std::vector<ScreenInfo>& screens,
                                           const std::optional<ScreenInfo>& mainScreen) {
    const double cx = midX(rect);
    const double cy = midY(rect);
    auto spansX = [&](const ScreenInfo& s) { return minX(s.frame) <= cx && cx <= maxX(s.frame); };
    // Screens stacked one above the other span the same x, so the one that holds the
    // centre itself comes first.
    for (const auto& screen : screens)
        if (spansX(screen) && minY(screen.frame) <= cy && cy <= maxY(screen.frame)) return screen;
    // The centre is above or below every screen here, so the first one spanning its x is taken.
    for (const auto& screen : screens)
        if (spansX(screen)) return screen;
    return mainScreen;
}

Rect seenPart(const Rect& bounds, const Insets& ownMargin) {
    // A margin wider than the window leaves nothing seen, at the middle of what there was.
    const double left = std::max(0.0, ownMargin.left), right = std::max(0.0, ownMargin.right);
    const double top = std::max(0.0, ownMargin.top), bottom = std::max(0.0, ownMargin.bottom);
    const double width = std::max(0.0, bounds.size.width - left - right);
    const double height = std::max(0.0, bounds.size.height - top - bottom);
    const double x = width > 0 ? minX(bounds) + left : midX(bounds);
    const double y = height > 0 ? minY(bounds) + top : midY(bounds);
    return makeRect(x, y, width, height);
}

bool drawsOwnTitleBar(const WindowFraming& framing) {
    return framing.ownMargin.has_value() || framing.asksForNoDecorations;
}

namespace {

// Where a tag at (x, y) that would lie on the window's own title-bar buttons goes instead.
// Screen coordinates.
Point clearOfButtons(Point at, Size tag, const Rect& window, const CaptionButtons& buttons, bool runsDownTheSide) {
    const double titleBarBottom = maxY(window) - CaptionButtons::titleBarHeight;
    // In a window from y 0 to 800 the bar starts at 760, so a tag 20 high is left alone up to y
    // 740.
    if (at.y + tag.height <= titleBarBottom) return at;  // below the title bar already
    const double leftEnd = minX(window) + buttons.leftWidth();
    const double rightEnd = maxX(window) - buttons.rightWidth();
    const bool onLeft = buttons.left > 0 && at.x < leftEnd;
    const bool onRight = buttons.right > 0 && at.x + tag.width > rightEnd;
    if (!onLeft && !onRight) return at;

    // The same gaps as a tag's default place keeps from the window's edges.
    const WindowOverlayPlacement gaps;
    // Sliding sideways is tried only for a tag in the way at one end, and kept only if it fits
    // between both button groups.
    if (!runsDownTheSide && onLeft != onRight) {
        const double x = onRight ? rightEnd - gaps.insetX - tag.width : leftEnd + gaps.insetX;
        if (x >= leftEnd && x + tag.width <= rightEnd) return {x, at.y};
    }
    // Below the title bar, still inside the window where it is tall enough.
    const double y = std::max(minY(window), titleBarBottom - gaps.insetY - tag.height);
    // The smaller y wins, so this step never raises a tag.
    return {at.x, std::min(at.y, y)};
}

}  // namespace

Rect frame(const Rect& window, const Rect& visibleFrame, const WindowOverlayPlacement& placement, Size tag,
           const std::optional<CaptionButtons>& buttons) {
    const double tw = tag.width;
    const double th = tag.height;
    // An inset of 250 for a 100-wide tag in a 300-wide window becomes 200; a tag wider than the
    // window gets 0.
    const double ix = clamped(placement.insetX, 0.0, std::max(0.0, window.size.width - tw));
    const double iy = clamped(placement.insetY, 0.0, std::max(0.0, window.size.height - th));
    double x = WindowOverlayCorners::isLeft(placement.corner) ? minX(window) + ix : maxX(window) - ix - tw;
    double y = WindowOverlayCorners::isTop(placement.corner) ? maxY(window) - iy - th : minY(window) + iy;
    if (buttons) {
        const Point clear = clearOfButtons({x, y}, tag, window, *buttons, /* a vertical chip */ tw < th);
        x = clear.x;
        y = clear.y;
    }

    // Done after the buttons are cleared, so staying in view wins over staying clear of them. A
    // window wholly out of view leaves the whole visible frame as the limit.
    const Rect r = intersection(window, visibleFrame).value_or(visibleFrame);
    // The inner max keeps the upper bound from falling below the lower one when the tag is wider
    // than the space.
    x = clamped(x, minX(r), std::max(minX(r), maxX(r) - tw));
    y = clamped(y, minY(r), std::max(minY(r), maxY(r) - th));
    return makeRect(x, y, tw, th);
}

bool isShown(const std::optional<std::vector<WindowListEntry>>& windows, const Rect& tag, Pid pid, Pid agentPid) {
    if (!windows) return true;
    // The first touching entry that qualifies decides, so the list must run from front to back.
    for (const auto& entry : *windows) {
        if (!entry.ownerPid || !entry.bounds) continue;
        // A window whose seen part has no area touches nothing, so it neither shows nor hides the
        // tag.
        const bool touches = intersects(seenPart(*entry.bounds, entry.ownMargin), tag);
        if (*entry.ownerPid == pid && touches) return true;
        if (*entry.ownerPid == agentPid) continue;
        if (entry.layer && *entry.layer == 0 && touches) return false;
    }
    return false;
}

WindowOverlayPlacement dropped(const Rect& window, const Rect& panel, WindowOverlayStyle style) {
    const Point c{midX(panel), midY(panel)};
    WindowOverlayPlacement placement;
    placement.corner = WindowOverlayCorners::nearest(c, window);
    const double dx = std::min(c.x - minX(window), maxX(window) - c.x);
    const double dy = std::min(maxY(window) - c.y, c.y - minY(window));
    // A chip dropped 20 from a side and 300 from the top turns vertical; a tie stays horizontal.
    placement.isVertical = dx < dy && style == WindowOverlayStyle::chip;
    const double insetX = WindowOverlayCorners::isLeft(placement.corner) ? minX(panel) - minX(window)
                                                                         : maxX(window) - maxX(panel);
    const double insetY = WindowOverlayCorners::isTop(placement.corner) ? maxY(window) - maxY(panel)
                                                                        : minY(panel) - minY(window);
    // A panel dragged past the window's edge gives a negative inset, stored as 0.
    placement.insetX = std::max(0.0, insetX);
    placement.insetY = std::max(0.0, insetY);
    return placement;
}

}  // namespace qv::TagLayout
