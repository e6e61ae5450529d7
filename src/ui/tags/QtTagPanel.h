#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/TagPanel.h"

class QWindow;

namespace qv {

class TagWidget;
class X11PlacementWatch;

// A tag's window on X11: unmanaged, frameless, never focused, without taskbar or pager
// entry, shaped to its pill or circle with an X shape mask (no compositor is needed), kept
// just above the window it belongs to (restacked above that window's frame at every
// layout, since the window manager restacks only what it manages), and moved by dragging
// any point of it. Where the X server really holds it is read back after every mapping and
// every move, and told in screen coordinates.
class QtTagPanel : public TagPanel {
public:
    // above: the X11 id of the window the tag belongs to. primaryRoot: the primary
    // monitor in root coordinates, which screen coordinates are measured from.
    QtTagPanel(WindowRef above, std::function<Rect()> primaryRoot);
    ~QtTagPanel() override;
    QtTagPanel(const QtTagPanel&) = delete;
    QtTagPanel& operator=(const QtTagPanel&) = delete;

    void setDrawing(const TagDrawing& drawing) override;
    void setFrame(const Rect& frame) override;
    Rect frame() const override;
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;
    void setMoveHandler(std::function<void()> handler) override;
    void setPlacementHandler(std::function<void(const PanelPlacement&)> handler) override;

    // The X11 id of the tag's own window.
    WindowRef windowId() const;

private:
    // Puts the tag just above the frame of its window, looking the frame up again if asked.
    void keepAboveOwner(bool lookAgain);

    std::function<Rect()> primaryRoot_;
    std::uint32_t above_;
    std::uint32_t ownerTopLevel_ = 0;
    std::unique_ptr<QWindow> owner_;  // the foreign window the tag is transient for
    std::unique_ptr<TagWidget> widget_;
    std::function<void()> moveHandler_;
    std::function<void(const PanelPlacement&)> placementHandler_;
    std::unique_ptr<X11PlacementWatch> placementWatch_;
};

class QtTagPanelFactory : public TagPanelFactory {
public:
    explicit QtTagPanelFactory(std::function<Rect()> primaryRoot) : primaryRoot_(std::move(primaryRoot)) {}
    std::unique_ptr<TagPanel> makePanel(WindowRef above) override;

private:
    std::function<Rect()> primaryRoot_;
};

}  // namespace qv
