#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace qv {

// Where the X server really holds one of the agent's own windows, read back from the events
// the server sends about it through Qt's connection: after every change of its geometry or
// parent, and at every mapping, whoever caused it. The readings of one turn of the event loop
// are told once, on the next turn, in root coordinates.
//
// A reading is current when the server had carried out every request the owner marked before it
// was taken (see markRequest): a ConfigureNotify the server sent while a move asked for later
// was still on its way shows the window where the move before put it. Each event carries the
// sequence number of the last request of this connection the server had carried out; a reading
// the events cannot give (a window inside another one, a geometry no event has told yet) is
// asked of the server, whose answer follows every request sent before.
class X11PlacementWatch : public QObject, public QAbstractNativeEventFilter {
public:
    using Handler = std::function<void(const QRect& root, bool current)>;

    X11PlacementWatch(xcb_connection_t* connection, xcb_window_t window, Handler handler);
    ~X11PlacementWatch() override;
    X11PlacementWatch(const X11PlacementWatch&) = delete;
    X11PlacementWatch& operator=(const X11PlacementWatch&) = delete;

    // Called just before the owner asks anything that moves, resizes or maps the window: a
    // reading counts as current only once the server has gone past this point.
    void markRequest();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void tell();
    // The window's geometry in root coordinates, asked of the server.
    std::optional<QRect> askServer();

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_window_t root_ = XCB_NONE;
    Handler handler_;
    std::uint32_t marker_ = 0;
    // What the events have told so far, in the order the server sent them.
    std::optional<QRect> geometry_;  // relative to the parent
    bool parentIsRoot_ = true;
    std::uint32_t lastEventSequence_ = 0;
    bool tellScheduled_ = false;
};

}  // namespace qv
