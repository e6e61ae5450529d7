#pragma once

#include <functional>
#include <map>
#include <optional>

#include "core/common/ObserverList.h"
#include "linux/x11/EwmhWindows.h"
#include "linux/x11/XcbConnection.h"
#include "platform/Accessibility.h"

namespace qv {

// Window access over X11. There is no permission to ask for: trust is always
// granted. A WindowRef is the X11 id of the client window. Positions are measured
// from the top-left corner of the primary monitor, which origin() gives in root
// coordinates (the root's own corner when none is given).
//
// A window's position and size are those of its own area, inside the title bar and
// borders the window manager draws: what is laid out over a window (its tag) stays off
// the manager's buttons, which on most Linux desktops sit at the top right. A window that
// draws its own frame says so (framing()): what is seen of it is for the core to work out.
class X11Accessibility : public Accessibility {
public:
    // The connection must outlive this object.
    explicit X11Accessibility(XcbConnection& connection, std::function<Point()> origin = {});
    ~X11Accessibility() override;
    X11Accessibility(const X11Accessibility&) = delete;
    X11Accessibility& operator=(const X11Accessibility&) = delete;

    bool isProcessTrusted() const override { return true; }
    bool requestTrustWithPrompt() override { return true; }

    std::optional<std::vector<WindowRef>> windows(Pid pid) override;
    std::optional<Point> position(WindowRef window) override;
    std::optional<Size> size(WindowRef window) override;
    // What a watched window says of its frame is kept from its property changes too.
    WindowFraming framing(WindowRef window) override;
    std::optional<bool> isMinimized(WindowRef window) override;
    bool setMinimized(WindowRef window, bool minimized) override;
    bool raise(WindowRef window) override;

    // A watched window's position and size are answered from what its events kept, with no
    // request (every layout of its tag reads them).
    //
    // Moves and resizes are told apart by comparing with the last known frame, so
    // each change is reported once, whichever of the window's or its frame's
    // events brought it. A window that is destroyed or withdrawn (no longer
    // managed) reports destroyed once and nothing after that.
    ObserverToken addWindowObserver(Pid pid, WindowRef window, WindowObserver observer) override;
    void removeWindowObserver(ObserverToken token) override;

private:
    struct Watched {
        xcb_window_t frame = XCB_NONE;
        std::optional<Rect> geometry;     // the window's own area
        std::optional<Rect> decorated;    // the manager's frame window around it, as it is now
        WindowFraming framing;
        bool minimized = false;
        bool managed = false;  // seen in the client list
        bool gone = false;
        std::size_t observerCount = 0;
    };

    void handleEvent(const xcb_generic_event_t& event);
    void followFrame(xcb_window_t client, Watched& watched);
    void refreshGeometry(xcb_window_t client);
    // A frame's move that carries its window along, taken from the frame's event alone; false
    // when the event says more than a move (the frame resized) and the window must be read.
    bool followFrameMove(xcb_window_t client, const xcb_configure_notify_event_t& frameEvent);
    void refreshMinimized(xcb_window_t client);
    void refreshFraming(xcb_window_t client);
    std::optional<Rect> decoratedOf(const Watched& watched);
    // The watched client that the window is, or whose frame it is.
    std::optional<xcb_window_t> watchedClientOf(xcb_window_t window) const;
    void checkStillManaged();
    bool isWithdrawn(xcb_window_t client);
    void markGone(xcb_window_t client);
    void report(xcb_window_t client, WindowEvent event);
    static std::optional<xcb_window_t> toWindow(WindowRef ref);
    // The window's own area, without the window manager's decoration, in root coordinates.
    std::optional<Rect> areaOf(WindowRef window);

    XcbConnection& x_;
    EwmhWindows ewmh_;
    std::function<Point()> origin_;
    XcbConnection::HandlerToken handler_ = 0;
    std::map<xcb_window_t, Watched> watched_;
    std::map<xcb_window_t, xcb_window_t> clientOfFrame_;
    struct Observer {
        xcb_window_t client;
        WindowObserver observer;
    };
    // Each under the token it was added with; a window that did not exist has client XCB_NONE.
    ObserverList<Observer> observers_;
};

}  // namespace qv
