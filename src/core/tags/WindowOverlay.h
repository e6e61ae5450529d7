#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/tags/CaptionButtons.h"
#include "core/tags/TagPlacementCheck.h"
#include "core/tags/TagView.h"
#include "core/tags/WindowOverlayPlacement.h"
#include "platform/Accessibility.h"
#include "platform/Color.h"
#include "platform/MainQueue.h"
#include "platform/Pid.h"
#include "platform/WindowList.h"

namespace qv {

class ButtonLayout;
class Screens;
class TagPanel;
class TagPanelFactory;
class TextMeasurer;
class UserDefaults;

struct WindowOverlayPorts {
    Accessibility& accessibility;
    WindowList& windowList;
    Screens& screens;
    TagPanelFactory& panels;
    TextMeasurer& textMeasurer;
    UserDefaults& defaults;
    MainQueue& mainQueue;
    // Which end of a title bar the buttons are at, for windows that draw their own.
    ButtonLayout& buttonLayout;
    // The agent's own process: its windows never hide a tag.
    Pid agentPid;
};

// One tag pinned to the first window of one Claude Desktop process: follows the
// window, hides while it is minimized, gone, elsewhere or covered at the tag's
// spot, stays on screen, and learns a new placement when dragged. Any change of the
// window list that touches the tag (another window came, went, moved, was raised or
// lowered over it) re-checks it once, on the main queue, for all the changes that
// arrive together. A window that draws its own frame is taken as what is seen of it, its
// own shadow left out, and its tag is laid clear of the buttons of its own title bar (at
// the ends the desktop's button layout says, read when the tag is made). Where the tag really is, as its panel reads it back, is checked against
// where it was put: a tag that something else moved away is hidden for good, rather than put
// back to be moved again and again.
class WindowOverlay : public std::enable_shared_from_this<WindowOverlay> {
public:
    using Completion = std::function<void(std::shared_ptr<WindowOverlay>)>;

    static constexpr int defaultAttempts = 12;
    static constexpr Delay attachInterval{250};
    static constexpr Delay dragSettleDelay{200};

    // Builds an overlay now or, while the process has no window yet, every 0.25 s
    // up to attemptsRemaining more times; completion runs exactly once, with the
    // overlay or with none.
    static void attach(const WindowOverlayPorts& ports, std::string profileName, Color color, Pid pid,
                       int attemptsRemaining, Completion completion);

    // None when the process has no readable window or the tag cannot be laid out.
    static std::shared_ptr<WindowOverlay> create(const WindowOverlayPorts& ports, std::string profileName, Color color,
                                                 Pid pid);

    ~WindowOverlay();
    WindowOverlay(const WindowOverlay&) = delete;
    WindowOverlay& operator=(const WindowOverlay&) = delete;

    // Lays the tag out again and decides afresh whether it shows.
    void refreshVisibility() { reposition(); }

    // Every move of the panel; the overlay's own moves are ignored, a drag
    // settles 0.2 s after its last move.
    void windowDidMove();

    // Called once the window is gone (destroyed or withdrawn); the tag is hidden by then
    // and follows the window no more.
    void setWindowGoneHandler(std::function<void()> handler) { windowGone_ = std::move(handler); }
    // Called once, when the tag has been hidden because something else moved it away.
    void setDisplacedHandler(std::function<void()> handler) { displaced_ = std::move(handler); }
    // Whether something other than the agent moved the tag: it stays hidden from then on.
    bool isDisplaced() const { return isDisplaced_; }
    // Where a reading found the shown tag since its latest frame was given, if one has, in
    // screen coordinates.
    const std::optional<Rect>& confirmedFrame() const { return confirmedFrame_; }
    // Where the last layout put the tag, in window-list coordinates; none before the first.
    const std::optional<Rect>& tagBounds() const { return tagBounds_; }

    Pid pid() const { return pid_; }
    WindowRef window() const { return window_; }
    const std::string& profileName() const { return profileName_; }
    const WindowOverlayPlacement& placement() const { return placement_; }
    const TagView& tagView() const { return tagView_; }
    TagPanel& panel() { return *panel_; }

private:
    WindowOverlay(const WindowOverlayPorts& ports, std::string profileName, Color color, Pid pid, WindowRef window);

    bool reposition();
    void handle(WindowEvent event);
    void windowListChanged(const WindowListChange& change);
    void placementRead(const PanelPlacement& reading);
    void scheduleDragSettle();
    void settleDrag();
    // What is seen of the window, in accessibility coordinates, and whether it draws its own title bar.
    struct Seen {
        Rect frame;
        bool drawsOwnTitleBar;
    };
    std::optional<Seen> frameOfWindow();
    // The window's frame in screen coordinates, with the screen it lies on.
    struct Located {
        Rect window;
        bool drawsOwnTitleBar;
        Rect visibleFrame;
        double primaryTop;
    };
    std::optional<Located> locate();
    void orderOut();

    WindowOverlayPorts ports_;
    Pid pid_;
    WindowRef window_;
    std::optional<ObserverToken> observer_;
    std::optional<ObserverToken> windowListObserver_;
    bool recheckScheduled_ = false;
    bool isDragging_ = false;  // moved by the user, not yet settled
    std::unique_ptr<TagPanel> panel_;
    TagView tagView_;
    std::string profileName_;
    WindowOverlayPlacement placement_;
    CaptionButtons buttons_;
    bool isRepositioning_ = false;
    std::shared_ptr<WorkItem> dragSettle_;
    bool isMinimized_ = false;
    bool windowIsGone_ = false;
    std::optional<Rect> tagBounds_;
    std::function<void()> windowGone_;
    TagPlacementCheck placementCheck_;
    bool isDisplaced_ = false;
    std::optional<Rect> confirmedFrame_;
    std::function<void()> displaced_;
};

}  // namespace qv
