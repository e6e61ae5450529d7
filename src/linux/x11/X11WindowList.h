#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/common/ObserverList.h"
#include "linux/x11/EwmhWindows.h"
#include "linux/x11/X11Screens.h"
#include "linux/x11/XcbConnection.h"
#include "platform/WindowList.h"

namespace qv {

// The on-screen windows, front to back, each with the whole frame the window manager drew
// around it. A window whose frame is unmapped (minimized, on another desktop, withdrawn) is
// not on screen; desktop windows are left out. Layers: 0 for normal windows, 3 for windows
// kept above and notifications, 20 for docks and panels.
//
// A listing runs on every move of a tagged window, so it sends no request at all: the list
// is kept from the server's own events. The children of the root (the managers' frames)
// with their geometry, map state and stacking order come from SubstructureNotify on the
// root (create, destroy, reparent, map, unmap, configure with its `above` sibling,
// circulate); which of them hold managed windows from _NET_CLIENT_LIST_STACKING; each
// managed window's process, type, class, _NET_WM_STATE and _GTK_FRAME_EXTENTS from its own
// property changes. Requests are sent only when an event says something new must be learnt
// (a new managed window, a changed state).
class X11WindowList : public WindowList {
public:
    static constexpr int aboveLayer = 3;
    static constexpr int dockLayer = 20;

    // Both must outlive this object.
    X11WindowList(XcbConnection& connection, X11Screens& screens);
    ~X11WindowList() override;
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    std::optional<std::vector<WindowListEntry>> onScreenWindows() override;
    ObserverToken addChangeObserver(ChangeObserver observer) override;
    void removeChangeObserver(ObserverToken token) override;

    // What the X11 backends that act on the managed windows of a class follow, from the same
    // events: a window's class read (when it is learnt, and when its program changes it), its
    // icon (_NET_WM_ICON) changed by anyone, and the window forgotten (gone, or no longer managed).
    struct ClientNotice {
        enum class Kind { classRead, iconChanged, forgotten };
        Kind kind;
        xcb_window_t window;
        // WM_CLASS's class (its second string); empty when it has none.
        std::string windowClass;
        // An icon change's event's full sequence number: the last request of this connection
        // the server had carried out when the change was made.
        std::uint32_t sequence = 0;
    };
    using ClientObserver = std::function<void(const ClientNotice&)>;
    ObserverToken addClientObserver(ClientObserver observer);
    void removeClientObserver(ObserverToken token);
    // Every managed window known, with its class. Sends no request.
    std::vector<std::pair<xcb_window_t, std::string>> clientClasses() const;

private:
    // A child of the root, in root coordinates, its border included.
    struct TopLevel {
        Rect bounds;
        bool mapped = false;
    };
    // A managed window (listed in _NET_CLIENT_LIST_STACKING).
    struct Client {
        xcb_window_t topLevel = XCB_NONE;  // the child of the root that holds it
        std::optional<Pid> pid;
        xcb_atom_t type = XCB_NONE;
        std::vector<xcb_atom_t> state;
        Insets ownMargin;  // _GTK_FRAME_EXTENTS: the shadow it draws itself
        std::string windowClass;
    };

    // Hands each event of the server to the handler of its kind.
    void handleEvent(const xcb_generic_event_t& event);
    void onCreate(const xcb_create_notify_event_t& e);
    void onDestroy(const xcb_destroy_notify_event_t& e);
    // A window that comes under the root is read; one that leaves it is no top level anymore.
    void onReparent(const xcb_reparent_notify_event_t& e);
    void onMap(const xcb_map_notify_event_t& e);
    void onUnmap(const xcb_unmap_notify_event_t& e);
    // A new size or place, or a new place in the stacking order (the `above` sibling).
    void onConfigure(const xcb_configure_notify_event_t& e);
    void onCirculate(const xcb_circulate_notify_event_t& e);
    void onGravity(const xcb_gravity_notify_event_t& e);
    // The client list of the root, or a managed window's state, margin, process, type, class or
    // icon; `sequence` is the event's full sequence number.
    void onPropertyChange(const xcb_property_notify_event_t& e, std::uint32_t sequence);
    // Reads a window that has just come under the root.
    void readTopLevel(xcb_window_t window);
    void readTopLevels();
    void addTopLevel(xcb_window_t window, const Rect& bounds, bool mapped);
    void removeTopLevel(xcb_window_t window);
    // Puts the window just above the sibling (at the bottom for none).
    void restack(xcb_window_t window, xcb_window_t sibling);
    void readClientList();
    void learnClients(const std::vector<xcb_window_t>& windows);
    void findTopLevel(xcb_window_t client);
    void readState(xcb_window_t client);
    void readOwnMargin(xcb_window_t client);
    void readClass(xcb_window_t client);
    // Drops what is known of the window and tells the client observers, when it was known.
    void forgetClient(xcb_window_t client);
    void tellClient(const ClientNotice& notice);

    // Tells the observers about a change of the top-level window, when it holds a managed window.
    void changed(xcb_window_t topLevel, const std::optional<Rect>& before, bool appeared = false);
    // The managed window the top-level window holds, if any.
    const Client* clientIn(xcb_window_t topLevel) const;
    Rect toListCoordinates(const Rect& root);

    XcbConnection& x_;
    EwmhWindows ewmh_;
    X11Screens& screens_;
    XcbConnection::HandlerToken handler_ = 0;
    std::map<xcb_window_t, TopLevel> topLevels_;
    std::vector<xcb_window_t> stacking_;  // the top levels, bottom to top
    std::map<xcb_window_t, Client> clients_;
    bool clientListRead_ = false;
    ObserverList<ChangeObserver> observers_;
    ObserverList<ClientObserver> clientObservers_;
};

}  // namespace qv
