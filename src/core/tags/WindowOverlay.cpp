/*
 * Keeps a name tag pinned to a window by laying it out afresh from live state instead of tracking
 * deltas. Window events, window-list changes and settled drags all end in reposition(), which
 * reads the window and screens, computes a frame, moves the panel and then decides whether it
 * shows. Flags set by the event handlers (minimized, gone, displaced, dragging) steer that one
 * path. Panel readings flow the other way and are judged against the last frame requested.
 * Callbacks from the main queue and the observers hold the overlay weakly, so they do nothing once
 * its owner lets go.
 */
#include "core/tags/WindowOverlay.h"

#include "core/tags/RectMath.h"
#include "core/tags/TagLayout.h"
#include "core/tags/WindowOverlayPosition.h"
#include "platform/ButtonLayout.h"
#include "platform/Screens.h"
#include "platform/TagPanel.h"
#include "platform/TextMeasurer.h"
#include "platform/UserDefaults.h"
#include "platform/WindowList.h"

namespace qv {

// The first try runs at once, so completion may be called before attach returns. With 12 attempts
// remaining there are up to 13 tries, spread over about 3 seconds. The ports are copied into each
// retry, but they hold references, so the objects behind them must outlive the retries.
void WindowOverlay::attach(const WindowOverlayPorts& ports, std::string profileName, Color color, Pid pid,
                           int attemptsRemaining, Completion completion) {
    if (auto overlay = create(ports, profileName, color, pid)) {
        completion(std::move(overlay));
        return;
    }
    if (attemptsRemaining < 1) {
        completion(nullptr);
        return;
    }
    // The retry holds what it needs to try again, never an overlay.
    ports.mainQueue.asyncAfter(attachInterval, [ports, profileName = std::move(profileName), color, pid,
                                                attemptsRemaining, completion = std::move(completion)]() mutable {
        attach(ports, std::move(profileName), color, pid, attemptsRemaining - 1, std::move(completion));
    });
}

// The first layout comes before the observers are registered, so a tag that cannot be placed is
// dropped with nothing to unregister.
std::shared_ptr<WindowOverlay> WindowOverlay::create(const WindowOverlayPorts& ports, std::string profileName,
                                                     Color color, Pid pid) {
    const auto windows = ports.accessibility.windows(pid);
    if (!windows || windows->empty()) return nullptr;
    // The constructor is private, so std::make_shared cannot reach it. The shared_ptr must own the
    // object before weak_from_this() is of any use.
    std::shared_ptr<WindowOverlay> overlay(
        new WindowOverlay(ports, std::move(profileName), color, pid, windows->front()));
    if (!overlay->reposition()) return nullptr;  // the panel has been ordered out

    std::weak_ptr<WindowOverlay> weak = overlay;
    overlay->observer_ = ports.accessibility.addWindowObserver(pid, overlay->window_, [weak](WindowEvent event) {
        if (auto self = weak.lock()) self->handle(event);
    });
    overlay->windowListObserver_ = ports.windowList.addChangeObserver([weak](const WindowListChange& change) {
        if (auto self = weak.lock()) self->windowListChanged(change);
    });
    return overlay;
}

// The name is copied into tagView_ before it is moved into profileName_, and placement_ loads by
// profileName_. This relies on the declaration order of the members in the header.
WindowOverlay::WindowOverlay(const WindowOverlayPorts& ports, std::string profileName, Color color, Pid pid,
                             WindowRef window)
    : ports_(ports),
      pid_(pid),
      window_(window),
      tagView_(profileName, color, WindowOverlayStyle::chip, false, false),
      profileName_(std::move(profileName)),
      placement_(WindowOverlayPlacement::load(ports.defaults, profileName_)) {
    if (const auto layout = ports_.buttonLayout.buttonLayout()) buttons_ = CaptionButtons::fromLayout(*layout);
    const WindowOverlayStyle style = WindowOverlayPosition(ports_.defaults).style();
    tagView_.style = style;
    tagView_.isVertical = placement_.isVertical && style == WindowOverlayStyle::chip;
    tagView_.isLeftSide = WindowOverlayCorners::isLeft(placement_.corner);

    panel_ = ports_.panels.makePanel(window_);
    panel_->setDrawing(tagView_.drawing(ports_.textMeasurer));
    // The panel handlers capture a bare this, which is why the destructor clears them.
    panel_->setMoveHandler([this] { windowDidMove(); });
    panel_->setPlacementHandler([this](const PanelPlacement& reading) { placementRead(reading); });
}

// The handlers are cleared before the panel is hidden, so hiding it cannot call back into an
// overlay that is being destroyed.
WindowOverlay::~WindowOverlay() {
    if (dragSettle_) dragSettle_->cancel();
    if (observer_) ports_.accessibility.removeWindowObserver(*observer_);
    if (windowListObserver_) ports_.windowList.removeChangeObserver(*windowListObserver_);
    panel_->setMoveHandler({});
    panel_->setPlacementHandler({});
    panel_->orderOut();
}

// Yields nothing unless both position and size can be read. A missing margin merely counts as
// zero.
std::optional<WindowOverlay::Seen> WindowOverlay::frameOfWindow() {
    const auto position = ports_.accessibility.position(window_);
    const auto size = ports_.accessibility.size(window_);
    if (!position || !size) return std::nullopt;
    const WindowFraming framing = ports_.accessibility.framing(window_);
    return Seen{TagLayout::seenPart(Rect{*position, *size}, framing.ownMargin.value_or(Insets{})),
                TagLayout::drawsOwnTitleBar(framing)};
}

std::optional<WindowOverlay::Located> WindowOverlay::locate() {
    const auto seen = frameOfWindow();
    if (!seen) return std::nullopt;
    const auto screens = ports_.screens.screens();
    // The main screen is asked for only when no listed screen will do.
    std::optional<ScreenInfo> main;
    if (screens.empty() && !(main = ports_.screens.mainScreen())) return std::nullopt;
    // The first listed screen is taken as the primary one, whose top edge anchors the flip. With a
    // primary top of 1080, a window 600 high at y 100 from the top gets y 380 from the bottom.
    const Rect& primary = screens.empty() ? main->frame : screens.front().frame;
    const double primaryTop = primary.origin.y + primary.size.height;
    const Rect window = TagLayout::flipped(seen->frame, primaryTop);
    auto screen = TagLayout::screenContaining(window, screens, std::nullopt);
    if (!screen) screen = main ? main : ports_.screens.mainScreen();
    if (!screen) return std::nullopt;
    return Located{window, seen->drawsOwnTitleBar, screen->visibleFrame, primaryTop};
}

void WindowOverlay::orderOut() { panel_->orderOut(); }

// The result says whether the tag could be laid out, not whether it is visible: a covered or
// minimized window still gives true, so create() keeps its overlay.
bool WindowOverlay::reposition() {
    // A window id may be used again for another window: a tag never follows past its window's end.
    const auto located = windowIsGone_ ? std::nullopt : locate();
    if (!located) {
        orderOut();
        return false;
    }

    const WindowOverlayStyle style = WindowOverlayPosition(ports_.defaults).style();
    tagView_.style = style;
    // A dot is never drawn vertical, but placement_ keeps its own flag for a return to chips.
    tagView_.isVertical = style == WindowOverlayStyle::chip && placement_.isVertical;
    tagView_.isLeftSide = WindowOverlayCorners::isLeft(placement_.corner);
    panel_->setDrawing(tagView_.drawing(ports_.textMeasurer));

    // setFrame may report a move through windowDidMove(); this flag keeps that from being taken
    // for a drag and saved as a new placement.
    isRepositioning_ = true;
    const Size size = TagLayout::tagSize(style, placement_.isVertical,
                                         TagView::chipLength(ports_.textMeasurer, profileName_));
    const Rect frame =
        TagLayout::frame(located->window, located->visibleFrame, placement_, size,
                         located->drawsOwnTitleBar ? std::optional(buttons_) : std::nullopt);
    panel_->setFrame(frame);
    // Set after setFrame so that this frame replaces whatever a move report recorded during the
    // call.
    placementCheck_.requested(frame);
    confirmedFrame_.reset();  // until this layout has been read back

    const Rect tag = TagLayout::flipped(frame, located->primaryTop);
    tagBounds_ = tag;
    if (isMinimized_ || isDisplaced_) {
        orderOut();
    } else {
        if (TagLayout::isShown(ports_.windowList.onScreenWindows(), tag, pid_, ports_.agentPid)) {
            // A panel already showing is not ordered front again at each layout.
            if (!panel_->isVisible()) panel_->orderFront();
        } else {
            orderOut();
        }
    }
    isRepositioning_ = false;
    return true;
}

void WindowOverlay::handle(WindowEvent event) {
    switch (event) {
    case WindowEvent::destroyed:
        windowIsGone_ = true;
        orderOut();
        // The handler may drop the owner's reference; the observer callback holds its own until
        // handle() returns.
        if (windowGone_) windowGone_();
        return;
    case WindowEvent::minimized:
        isMinimized_ = true;
        break;
    case WindowEvent::restored:
        isMinimized_ = false;
        break;
    case WindowEvent::moved:
    case WindowEvent::resized:
        break;
    }
    reposition();
}

void WindowOverlay::windowListChanged(const WindowListChange& change) {
    // The agent's own windows never hide a tag; a tag being dragged is one of them.
    if (recheckScheduled_ || windowIsGone_ || change.ownerPid == ports_.agentPid) return;
    // The bounds outlast hiding, so a change at the spot of a covered tag can bring it back.
    if (tagBounds_ && !intersects(change.area, *tagBounds_)) return;
    recheckScheduled_ = true;
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    ports_.mainQueue.async([weak] {
        if (auto self = weak.lock()) {
            // Cleared before the layout, so a change arriving during it can schedule another
            // check.
            self->recheckScheduled_ = false;
            // A tag the user is dragging stays under the pointer; its settle lays it out.
            if (!self->isDragging_) self->reposition();
        }
    });
}

void WindowOverlay::placementRead(const PanelPlacement& reading) {
    // A hidden tag is nowhere to be seen, wherever its window is.
    if (isDisplaced_ || windowIsGone_ || !panel_->isVisible()) return;
    switch (placementCheck_.judge(reading)) {
    case TagPlacementCheck::Verdict::inPlace:
        confirmedFrame_ = reading.frame;
        return;
    case TagPlacementCheck::Verdict::pending:
        return;
    case TagPlacementCheck::Verdict::moved:
        // Put back, it would be moved again, and again: it is hidden instead, and the reason told.
        isDisplaced_ = true;
        orderOut();
        if (displaced_) displaced_();
        return;
    }
}

void WindowOverlay::windowDidMove() {
    // A drag moves the panel where the user puts it: that is where it is meant to be now.
    placementCheck_.requested(panel_->frame());
    confirmedFrame_.reset();
    if (isRepositioning_) return;
    scheduleDragSettle();
}

// Each move cancels the pending settle and starts the 200 ms again: moves at 0, 150 and 300 ms
// settle once, at 500 ms.
void WindowOverlay::scheduleDragSettle() {
    isDragging_ = true;
    if (dragSettle_) dragSettle_->cancel();
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    dragSettle_ = std::make_shared<WorkItem>([weak] {
        if (auto self = weak.lock()) self->settleDrag();
    });
    ports_.mainQueue.asyncAfter(dragSettleDelay, dragSettle_);
}

void WindowOverlay::settleDrag() {
    // Cleared before anything can fail; otherwise window-list rechecks would stay blocked after a
    // drop that could not be located.
    isDragging_ = false;
    const auto located = locate();
    if (!located) return;  // the drag is forgotten; the tag stays where it was dropped
    const WindowOverlayStyle style = WindowOverlayPosition(ports_.defaults).style();
    // The new placement must be in place before reposition(), which lays out from placement_ and
    // not from the stored defaults. A tag dropped 10 beyond the window's edge gets an inset of 0
    // there, so the layout draws it back to the edge.
    placement_ = TagLayout::dropped(located->window, panel_->frame(), style);
    placement_.save(ports_.defaults, profileName_);
    reposition();
}

}  // namespace qv
