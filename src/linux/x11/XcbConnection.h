#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/common/ObserverList.h"

class QSocketNotifier;
class QObject;

namespace qv {

// The agent's one connection to the X server, with the EWMH atoms. Events are
// read on the main thread whenever the connection's socket becomes readable and
// handed to every registered handler; nothing polls.
class XcbConnection {
public:
    using EventHandler = std::function<void(const xcb_generic_event_t&)>;
    using HandlerToken = std::uint64_t;

    // Connects to the given display, or to $DISPLAY when none is given. Must be
    // constructed on the main thread while a QCoreApplication exists.
    explicit XcbConnection(const char* displayName = nullptr);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // False when the connection could not be made or has broken since.
    bool isConnected() const;

    xcb_connection_t* connection() const { return connection_; }
    xcb_ewmh_connection_t& ewmh() { return ewmh_; }
    xcb_window_t root() const { return root_; }
    int screenNumber() const { return screenNumber_; }
    // ICCCM atoms that xcb-ewmh does not carry.
    xcb_atom_t wmStateAtom() const { return wmState_; }
    xcb_atom_t wmChangeStateAtom() const { return wmChangeState_; }
    // What a window that draws its own frame says of it: the margin it draws around what is
    // seen of it (GTK's and Chromium's shadow), and the Motif hints that ask for no decorations.
    xcb_atom_t gtkFrameExtentsAtom() const { return gtkFrameExtents_; }
    xcb_atom_t motifWmHintsAtom() const { return motifWmHints_; }

    // Handlers are called on the main thread, in registration order; a handler
    // may add or remove handlers, itself included.
    HandlerToken addEventHandler(EventHandler handler);
    void removeEventHandler(HandlerToken token);

    // Adds the bits of mask to the events this connection receives from window.
    void selectEvents(xcb_window_t window, std::uint32_t mask);

    // Sends pending requests. Any reply read since the last dispatch may have
    // brought events into xcb's own queue, where the socket notifier cannot see
    // them, so a dispatch is queued as well.
    void flush();

    // Reads a property of 32-bit items (windows, atoms, cardinals); absent when the
    // window does not exist. A property that is not set reads as an empty list.
    std::optional<std::vector<std::uint32_t>> property32(xcb_window_t window, xcb_atom_t property);
    // The same in two halves, so that requests for many windows can be pipelined.
    xcb_get_property_cookie_t requestProperty32(xcb_window_t window, xcb_atom_t property);
    std::optional<std::vector<std::uint32_t>> property32Reply(xcb_get_property_cookie_t cookie);

    // Whether the window exists (one round trip).
    bool windowExists(xcb_window_t window);

    // Whether the window manager announces support for the atom in _NET_SUPPORTED.
    bool isSupported(xcb_atom_t atom);

    // Sends a client message to the root window, as EWMH requests to the window
    // manager are sent.
    void sendToWindowManager(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]);

    // Hands every event that has arrived to the handlers.
    void dispatch();
    // To be called after reading a reply: events that the socket held before it now wait
    // in xcb's queue, where nothing else would notice them until the next traffic.
    void scheduleDispatch();

private:
    // Hands on the events already in xcb's queue, without reading the socket.
    void dispatchQueuedEvents();
    void deliver(const xcb_generic_event_t& event);
    void noteBroken();

    xcb_connection_t* connection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    int screenNumber_ = 0;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t wmState_ = XCB_NONE;
    xcb_atom_t wmChangeState_ = XCB_NONE;
    xcb_atom_t gtkFrameExtents_ = XCB_NONE;
    xcb_atom_t motifWmHints_ = XCB_NONE;
    bool broken_ = false;
    bool dispatchQueued_ = false;
    bool dispatching_ = false;

    std::unique_ptr<QObject> context_;
    QSocketNotifier* notifier_ = nullptr;  // owned by context_
    ObserverList<EventHandler> handlers_;
};

}  // namespace qv
