#pragma once

#include <optional>

#include "platform/Geometry.h"
#include "platform/TagPanel.h"

namespace qv {

// Whether a shown tag is where it was put. No window manager is meant to place a tag, yet a
// compositor or another program may move its window: a reading of where the window really is
// is judged against the latest frame the tag was given (by its layout or by the user's drag),
// within a pixel or two for rounding and scaling. A reading taken while that frame was still on
// its way says nothing: the window may still be where the frame before put it.
class TagPlacementCheck {
public:
    static constexpr double tolerance = 2;

    enum class Verdict {
        inPlace,  // where it was put
        pending,  // nothing to judge yet: no frame given, or the latest one still on its way
        moved,    // somewhere else: something other than the agent moved it
    };

    void requested(const Rect& frame) { requested_ = frame; }
    Verdict judge(const PanelPlacement& reading) const;

private:
    std::optional<Rect> requested_;
};

}  // namespace qv
