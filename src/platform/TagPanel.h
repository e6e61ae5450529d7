#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Accessibility.h"
#include "platform/Color.h"
#include "platform/Geometry.h"

namespace qv {

// What a tag panel paints, worked out in full by its owner. Coordinates are the
// panel's own, origin at its centre, y growing upward.
struct TagDrawing {
    enum class Shape { dot, chip };
    Shape shape = Shape::chip;
    Color color;
    // Chip only: the quarter turns applied before drawing (+1 counter-clockwise,
    // -1 clockwise, 0 none), the chip's rectangle and corner radius, and the text,
    // centred in its rectangle and cut at the tail with an ellipsis.
    int quarterTurns = 0;
    Rect chipRect;
    double cornerRadius = 0;
    std::string text;
    Color textColor;
    // Horizontal bounds of the text; it is centred vertically on the chip.
    double textLeft = 0;
    double textWidth = 0;
    friend bool operator==(const TagDrawing&, const TagDrawing&) = default;
};

// Where the window system really holds a shown panel, read back after it is shown and after
// every move, whoever made it.
struct PanelPlacement {
    // Screen coordinates, as setFrame takes them.
    Rect frame;
    // Whether everything the panel had asked of the window system before (a frame, a showing)
    // had been carried out when this was read. A reading taken while a request was still on its
    // way may show the panel where it was before that request.
    bool current = true;
    friend bool operator==(const PanelPlacement&, const PanelPlacement&) = default;
};

// A small borderless floating window that shows one tag above one application
// window. It never takes focus, has no taskbar entry, and moves when dragged by
// any point of it.
class TagPanel {
public:
    virtual ~TagPanel() = default;

    virtual void setDrawing(const TagDrawing& drawing) = 0;
    // Screen coordinates (origin bottom-left of the primary display, y up).
    virtual void setFrame(const Rect& frame) = 0;
    virtual Rect frame() const = 0;
    virtual bool isVisible() const = 0;
    // Shows the panel without activating the agent.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Called on the main thread after every move the user makes by dragging.
    virtual void setMoveHandler(std::function<void()> handler) = 0;
    // Called on the main thread with each reading of where the panel really is.
    virtual void setPlacementHandler(std::function<void(const PanelPlacement&)> handler) = 0;
};

class TagPanelFactory {
public:
    virtual ~TagPanelFactory() = default;
    // A hidden panel that is kept just above the given window.
    virtual std::unique_ptr<TagPanel> makePanel(WindowRef above) = 0;
};

}  // namespace qv
