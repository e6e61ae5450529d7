/*
 * Judges a panel reading against the last requested frame, comparing position and size separately.
 */
#include "core/tags/TagPlacementCheck.h"

#include <cmath>

namespace qv {

namespace {

// The limit is inclusive: a difference of 2 still counts as in place, 2.5 as moved.
bool near(double a, double b) { return std::abs(a - b) <= TagPlacementCheck::tolerance; }

}  // namespace

TagPlacementCheck::Verdict TagPlacementCheck::judge(const PanelPlacement& reading) const {
    if (!requested_ || !reading.current) return Verdict::pending;
    const Rect& want = *requested_;
    const Rect& seen = reading.frame;
    const bool same = near(seen.origin.x, want.origin.x) && near(seen.origin.y, want.origin.y) &&
                      near(seen.size.width, want.size.width) && near(seen.size.height, want.size.height);
    return same ? Verdict::inPlace : Verdict::moved;
}

}  // namespace qv
