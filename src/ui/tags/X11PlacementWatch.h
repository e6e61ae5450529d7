#pragma once

#include <QAbstractNativeEventFilter>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace qv {

// Where the X server really holds one of the agent's own windows, read back through Qt's
// connection: after the owner's own requests (readBack), and at every change of the window's
// geometry, whoever made it. Each reading is told as its event arrives, in root coordinates.
//
// The server carries out one connection's requests in order, and every event it sends carries
// the sequence number of the last of them it had carried out. readBack ends the owner's
// requests with an event the server sends back to the agent itself; when it arrives, the
// window is asked for once, and the answer follows all of those requests. A ConfigureNotify
// sent before that point shows the window while some of them were still on their way, and is
// told as not current; one sent after it is a move by another client (or a manager), and is
// current. No timer, no polling: events alone.
class X11PlacementWatch : public QAbstractNativeEventFilter {
public:
    using Handler = std::function<void(const QRect& root, bool current)>;

    X11PlacementWatch(xcb_connection_t* connection, xcb_window_t window, Handler handler);
    ~X11PlacementWatch() override;
    X11PlacementWatch(const X11PlacementWatch&) = delete;
    X11PlacementWatch& operator=(const X11PlacementWatch&) = delete;

    // Called after the owner has sent requests that move, resize or map the window: the window
    // is read back once the server has carried them out.
    void readBack();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The window's geometry in root coordinates, asked of the server.
    std::optional<QRect> askServer();

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t readBackAtom_ = XCB_NONE;
    Handler handler_;
    // The latest read-back asked for: its number and the sequence number of its request.
    std::uint32_t readBackNumber_ = 0;
    std::optional<std::uint32_t> readBackSequence_;
    // Whether the window is a child of the root, where a ConfigureNotify tells root coordinates.
    bool parentIsRoot_ = true;
};

}  // namespace qv
