/*
 * Mirrors the X server's window state locally, so that listing the visible windows needs few or no
 * requests. It keeps two linked tables: the root's children with bounds, map state and stacking
 * order, and the windows the manager lists as clients, each pointing to the root child that holds
 * it. The constructor selects events and reads both once; from then on events update the tables or
 * trigger a read of the one property that changed. Visible changes of managed windows go to the
 * change observers, while class, icon and removal notices go to the client observers. Top-level
 * windows nobody manages are tracked but not reported.
 */
#include "linux/x11/X11WindowList.h"

#include <algorithm>
#include <cstdint>

#include "linux/x11/XcbReply.h"

namespace qv {

namespace {

// Selected on each client itself, because the root's substructure events cover only its direct
// children and say nothing about a client inside a frame.
constexpr std::uint32_t clientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

bool contains(const std::vector<xcb_atom_t>& values, xcb_atom_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// X gives the outer corner of the border but a size without it, so the border is added on both
// sides: width 200 with border 2 makes 204.
Rect boundsOf(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, std::uint16_t border) {
    return Rect{{double(x), double(y)}, {double(width) + 2.0 * border, double(height) + 2.0 * border}};
}

// WM_CLASS holds the instance and the class, each ended by a NUL: the class, or empty.
std::string classOf(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8) return {};
    const std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    const std::size_t end = value.find('\0');
    // From "term\0Terminal\0" this takes "Terminal". Without the first NUL there is no class; a
    // missing last NUL does no harm, as the rest of the string is then taken.
    if (end == std::string::npos) return {};
    const std::string rest = value.substr(end + 1);
    return rest.substr(0, rest.find('\0'));
}

xcb_get_property_cookie_t requestClass(xcb_connection_t* c, xcb_window_t window) {
    // The length counts 4-byte units, so up to 1024 bytes are read.
    return xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
}

Rect unionOf(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    const double x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return Rect{{x0, y0}, {x1 - x0, y1 - y0}};
}

}  // namespace

X11WindowList::X11WindowList(XcbConnection& connection, X11Screens& screens)
    : x_(connection), ewmh_(connection), screens_(screens) {
    handler_ = x_.addEventHandler([this](const xcb_generic_event_t& event) { handleEvent(event); });
    if (!x_.isConnected()) return;
    // Select first, then read, so that no change falls between the two.
    x_.selectEvents(x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    // The top-level windows come first, since learning a client looks up its frame among them.
    readTopLevels();
    readClientList();
}

X11WindowList::~X11WindowList() { x_.removeEventHandler(handler_); }

ObserverToken X11WindowList::addChangeObserver(ChangeObserver observer) { return observers_.add(std::move(observer)); }

void X11WindowList::removeChangeObserver(ObserverToken token) { observers_.remove(token); }

ObserverToken X11WindowList::addClientObserver(ClientObserver observer) {
    return clientObservers_.add(std::move(observer));
}

void X11WindowList::removeClientObserver(ObserverToken token) { clientObservers_.remove(token); }

std::vector<std::pair<xcb_window_t, std::string>> X11WindowList::clientClasses() const {
    std::vector<std::pair<xcb_window_t, std::string>> classes;
    classes.reserve(clients_.size());
    for (const auto& [window, client] : clients_) classes.emplace_back(window, client.windowClass);
    return classes;
}

void X11WindowList::tellClient(const ClientNotice& notice) {
    clientObservers_.forEach([&notice](const ClientObserver& observer) { observer(notice); });
}

void X11WindowList::forgetClient(xcb_window_t client) {
    // Unknown windows are passed over silently, so event handlers may call this for any window.
    // The entry is gone before observers hear of it, and clientClasses() no longer lists it by
    // then.
    if (!clients_.erase(client)) return;
    tellClient({ClientNotice::Kind::forgotten, client, {}});
}

void X11WindowList::readTopLevels() {
    xcb_connection_t* c = x_.connection();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x_.root()), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    struct Cookies {
        xcb_window_t window;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(static_cast<std::size_t>(count));
    // Every request goes out before the first reply is awaited, so the replies arrive together
    // instead of costing two round trips per window.
    for (int i = 0; i < count; ++i)
        cookies.push_back({children[i], xcb_get_geometry(c, children[i]), xcb_get_window_attributes(c, children[i])});
    // The tree lists the children bottom to top, as they are kept here.
    for (const Cookies& k : cookies) {
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        if (!geometry || !attributes) continue;  // gone meanwhile
        addTopLevel(k.window,
                    boundsOf(geometry->x, geometry->y, geometry->width, geometry->height, geometry->border_width),
                    attributes->map_state != XCB_MAP_STATE_UNMAPPED);
    }
    x_.scheduleDispatch();
}

void X11WindowList::addTopLevel(xcb_window_t window, const Rect& bounds, bool mapped) {
    // A window created after the events were selected but before the tree was read shows up in
    // both the tree and a create event. The second report must not put it into stacking_ twice.
    // The two containers hold the same windows, and onScreenWindows() depends on that.
    if (topLevels_.count(window)) return;
    topLevels_[window] = TopLevel{bounds, mapped};
    stacking_.push_back(window);  // a new child of the root goes on top
}

void X11WindowList::removeTopLevel(xcb_window_t window) {
    const auto it = topLevels_.find(window);
    if (it == topLevels_.end()) return;
    // Copied because the entry is erased before its last bounds are reported.
    const TopLevel gone = it->second;
    topLevels_.erase(it);
    std::erase(stacking_, window);
    // The clients must still point to this window here: changed() finds the client through that
    // link, and clearing it first would lose the notice.
    if (gone.mapped) changed(window, gone.bounds);
    for (auto& [client, known] : clients_)
        if (known.topLevel == window) known.topLevel = XCB_NONE;
}

// Puts the window directly above `sibling`; with XCB_NONE or an unknown sibling it goes to the
// bottom. With A, B, C from bottom to top, restack(A, B) gives B, A, C.
void X11WindowList::restack(xcb_window_t window, xcb_window_t sibling) {
    std::erase(stacking_, window);
    const auto below = std::find(stacking_.begin(), stacking_.end(), sibling);
    if (sibling == XCB_NONE || below == stacking_.end()) stacking_.insert(stacking_.begin(), window);
    else stacking_.insert(below + 1, window);
}

// Compares the manager's list with the known clients, drops those that left and learns the new
// ones. Clients in both are not read again, as their own property events keep them current.
void X11WindowList::readClientList() {
    xcb_ewmh_connection_t& ewmh = x_.ewmh();
    xcb_ewmh_get_windows_reply_t list;
    const bool read = xcb_ewmh_get_client_list_stacking_reply(
                          &ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, x_.screenNumber()), &list, nullptr) != 0;
    x_.scheduleDispatch();
    std::vector<xcb_window_t> listed;
    if (read) {
        listed.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    // After a failed read the list is empty, so every known client is forgotten below, and
    // onScreenWindows() reports an absent list rather than an empty one.
    clientListRead_ = read;

    // Collected first, because forgetClient() erases from the map this loop walks.
    std::vector<xcb_window_t> left;
    for (const auto& [window, client] : clients_)
        if (std::find(listed.begin(), listed.end(), window) == listed.end()) left.push_back(window);
    for (const xcb_window_t window : left) {
        const xcb_window_t topLevel = clients_[window].topLevel;
        // Told while the window is still known, so that the change is seen as one of a managed window.
        if (const auto it = topLevels_.find(topLevel); it != topLevels_.end() && it->second.mapped)
            changed(topLevel, it->second.bounds);
        forgetClient(window);
    }
    std::vector<xcb_window_t> fresh;
    for (const xcb_window_t window : listed)
        if (!clients_.count(window)) fresh.push_back(window);
    learnClients(fresh);
}

// Reads all that is kept about the given windows, new ones as well as known ones whose process or
// type changed. A window's entry is replaced as a whole.
void X11WindowList::learnClients(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return;
    xcb_ewmh_connection_t& ewmh = x_.ewmh();
    // Selected before the properties are requested, so a change made after the read still arrives
    // as an event.
    for (const xcb_window_t window : windows) x_.selectEvents(window, clientEvents);
    xcb_connection_t* c = x_.connection();
    struct Cookies {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t pid, type, state, margin, windowClass;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows)
        cookies.push_back({window, xcb_get_window_attributes(c, window), xcb_ewmh_get_wm_pid(&ewmh, window),
                           xcb_ewmh_get_wm_window_type(&ewmh, window), xcb_ewmh_get_wm_state(&ewmh, window),
                           x_.requestProperty32(window, x_.gtkFrameExtentsAtom()), requestClass(c, window)});
    // The replies are fetched for vanished windows too, so that none is left behind in xcb.
    for (const Cookies& k : cookies) {
        // A window listed a moment ago may be gone: its id may soon name another window.
        XcbReply<xcb_get_window_attributes_reply_t> exists(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        Client client;
        std::uint32_t pid = 0;
        // A pid of 0 is treated like a missing one.
        if (xcb_ewmh_get_wm_pid_reply(&ewmh, k.pid, &pid, nullptr) && pid != 0) client.pid = static_cast<Pid>(pid);
        xcb_ewmh_get_atoms_reply_t atoms;
        if (xcb_ewmh_get_wm_window_type_reply(&ewmh, k.type, &atoms, nullptr)) {
            // A window lists its types in order of preference; only the first is kept.
            if (atoms.atoms_len > 0) client.type = atoms.atoms[0];
            xcb_ewmh_get_atoms_reply_wipe(&atoms);
        }
        if (xcb_ewmh_get_wm_state_reply(&ewmh, k.state, &atoms, nullptr)) {
            client.state.assign(atoms.atoms, atoms.atoms + atoms.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&atoms);
        }
        client.ownMargin = EwmhWindows::ownMarginOf(x_.property32Reply(k.margin)).value_or(Insets{});
        XcbReply<xcb_get_property_reply_t> windowClass(xcb_get_property_reply(c, k.windowClass, nullptr));
        client.windowClass = classOf(windowClass.get());
        // A window read again (its process or type changed) that is gone meanwhile is forgotten.
        if (exists) clients_[k.window] = std::move(client);
        else forgetClient(k.window);
    }
    x_.scheduleDispatch();
    // The entries just stored carry no top-level window yet, so it is looked up for windows read
    // again as well. This waits until all entries are in, and each window is checked anew because
    // the lookup can let events change the map.
    for (const xcb_window_t window : windows)
        if (clients_.count(window)) findTopLevel(window);
    // Told last, when the entries and their frames are in place. A window read again is announced
    // again even if its class is the same, so observers must accept repeats.
    for (const xcb_window_t window : windows)
        if (const auto it = clients_.find(window); it != clients_.end())
            tellClient({ClientNotice::Kind::classRead, window, it->second.windowClass});
}

void X11WindowList::findTopLevel(xcb_window_t client) {
    const auto it = clients_.find(client);
    if (it == clients_.end()) return;
    // The child of the root that holds it: the client itself when the manager does not
    // reparent, else a frame a level or two up.
    const xcb_window_t before = it->second.topLevel;
    // A failed query leaves the client without a top-level window, which keeps it out of
    // onScreenWindows().
    const xcb_window_t topLevel = ewmh_.topLevelAncestor(client).value_or(XCB_NONE);
    const auto now = clients_.find(client);  // events delivered meanwhile may have changed the map
    if (now == clients_.end()) return;
    now->second.topLevel = topLevel;
    // The frame may have been mapped before the client was known, when onMap() had no client to
    // report. The window therefore counts as appearing now.
    if (topLevel != before && topLevels_.count(topLevel) && topLevels_[topLevel].mapped)
        changed(topLevel, std::nullopt, true);
}

void X11WindowList::readState(xcb_window_t window) {
    xcb_ewmh_connection_t& ewmh = x_.ewmh();
    xcb_ewmh_get_atoms_reply_t atoms;
    std::vector<xcb_atom_t> state;
    if (xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, window), &atoms, nullptr)) {
        state.assign(atoms.atoms, atoms.atoms + atoms.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    x_.scheduleDispatch();
    // Looked up only after the reply is in, so no iterator is held across the wait.
    const auto it = clients_.find(window);
    if (it == clients_.end() || it->second.state == state) return;
    it->second.state = std::move(state);
    if (const auto top = topLevels_.find(it->second.topLevel); top != topLevels_.end() && top->second.mapped)
        changed(it->second.topLevel, top->second.bounds);
}

void X11WindowList::readOwnMargin(xcb_window_t window) {
    const Insets margin =
        EwmhWindows::ownMarginOf(x_.property32(window, x_.gtkFrameExtentsAtom())).value_or(Insets{});
    // A removed property reads as zero insets, so losing the margin is noticed as a change too.
    const auto it = clients_.find(window);
    if (it == clients_.end() || it->second.ownMargin == margin) return;
    it->second.ownMargin = margin;
    if (const auto top = topLevels_.find(it->second.topLevel); top != topLevels_.end() && top->second.mapped)
        changed(it->second.topLevel, top->second.bounds);
}

void X11WindowList::readClass(xcb_window_t window) {
    xcb_connection_t* c = x_.connection();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, requestClass(c, window), nullptr));
    x_.scheduleDispatch();
    std::string windowClass = classOf(reply.get());
    const auto it = clients_.find(window);
    if (it == clients_.end() || it->second.windowClass == windowClass) return;
    it->second.windowClass = std::move(windowClass);
    // Goes to the client observers alone: a new class alters nothing on the screen.
    tellClient({ClientNotice::Kind::classRead, window, it->second.windowClass});
}

namespace {

// Every core event starts with response_type, and the caller has matched that to the structure
// before casting.
template <typename Event>
const Event& as(const xcb_generic_event_t& event) {
    return reinterpret_cast<const Event&>(event);
}

}  // namespace

void X11WindowList::handleEvent(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: return onCreate(as<xcb_create_notify_event_t>(event));
    case XCB_DESTROY_NOTIFY: return onDestroy(as<xcb_destroy_notify_event_t>(event));
    case XCB_REPARENT_NOTIFY: return onReparent(as<xcb_reparent_notify_event_t>(event));
    case XCB_MAP_NOTIFY: return onMap(as<xcb_map_notify_event_t>(event));
    case XCB_UNMAP_NOTIFY: return onUnmap(as<xcb_unmap_notify_event_t>(event));
    case XCB_CONFIGURE_NOTIFY: return onConfigure(as<xcb_configure_notify_event_t>(event));
    case XCB_CIRCULATE_NOTIFY: return onCirculate(as<xcb_circulate_notify_event_t>(event));
    case XCB_GRAVITY_NOTIFY: return onGravity(as<xcb_gravity_notify_event_t>(event));
    // The event's own sequence field has 16 bits; full_sequence is xcb's 32-bit count, which can
    // be compared with a request cookie's.
    case XCB_PROPERTY_NOTIFY: return onPropertyChange(as<xcb_property_notify_event_t>(event), event.full_sequence);
    default: return;
    }
}

void X11WindowList::onCreate(const xcb_create_notify_event_t& e) {
    // A window is created unmapped, so nothing is reported until its map event.
    if (e.parent == x_.root()) addTopLevel(e.window, boundsOf(e.x, e.y, e.width, e.height, e.border_width), false);
    // A new window under an id that a gone one had: what was known is not about it. It
    // is learnt afresh once the manager lists it.
    forgetClient(e.window);
}

void X11WindowList::onDestroy(const xcb_destroy_notify_event_t& e) {
    // Comes before forgetClient(), because the disappearance can be reported only while the client
    // is still known.
    removeTopLevel(e.window);
    forgetClient(e.window);
}

void X11WindowList::onReparent(const xcb_reparent_notify_event_t& e) {
    const bool toRoot = e.parent == x_.root();
    // The event gives a position but no size, so the geometry is fetched. A window reparented to
    // the root lands on top of its siblings, which is where addTopLevel() puts it.
    if (toRoot && !topLevels_.count(e.window)) readTopLevel(e.window);
    else if (!toRoot && topLevels_.count(e.window)) removeTopLevel(e.window);
    // When a manager frames a window, the client stops being a child of the root and has just lost
    // its link; this finds the frame that now holds it.
    if (clients_.count(e.window)) findTopLevel(e.window);
}

void X11WindowList::readTopLevel(xcb_window_t window) {
    xcb_connection_t* c = x_.connection();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    x_.scheduleDispatch();
    if (geometry && attributes)
        addTopLevel(window,
                    boundsOf(geometry->x, geometry->y, geometry->width, geometry->height, geometry->border_width),
                    attributes->map_state != XCB_MAP_STATE_UNMAPPED);
}

void X11WindowList::onMap(const xcb_map_notify_event_t& e) {
    const auto it = topLevels_.find(e.window);
    // A client directly under the root is reported twice, through the root's selection and its
    // own. The flag lets the second event pass without another notice.
    if (it == topLevels_.end() || it->second.mapped) return;
    it->second.mapped = true;
    changed(e.window, std::nullopt, true);
}

void X11WindowList::onUnmap(const xcb_unmap_notify_event_t& e) {
    const auto it = topLevels_.find(e.window);
    if (it == topLevels_.end() || !it->second.mapped) return;
    // The bounds stay, so a later map can report the area without asking the server.
    it->second.mapped = false;
    changed(e.window, it->second.bounds);
}

void X11WindowList::onConfigure(const xcb_configure_notify_event_t& e) {
    const auto it = topLevels_.find(e.window);
    // Takes only the copy delivered through the root's selection; those sent to the window itself
    // are left out.
    if (e.event != x_.root() || it == topLevels_.end()) return;
    const Rect before = it->second.bounds;
    it->second.bounds = boundsOf(e.x, e.y, e.width, e.height, e.border_width);
    const auto position = std::find(stacking_.begin(), stacking_.end(), e.window);
    // The window is in stacking_ whenever it is in topLevels_, so the search succeeds and the
    // element before it exists unless it is at the bottom.
    const xcb_window_t below = position == stacking_.begin() ? XCB_NONE : *(position - 1);
    // Despite its name, above_sibling is the window directly below this one. With A, B, C from
    // bottom to top, an event for C naming A finds B below instead, and the order becomes A, C, B.
    const bool restacked = below != e.above_sibling;
    if (restacked) restack(e.window, e.above_sibling);
    // Passing the old bounds makes the reported area cover both places: a 100x100 window moved
    // from x = 0 to x = 50 reports 150x100.
    if ((restacked || before != it->second.bounds) && it->second.mapped) changed(e.window, before);
}

void X11WindowList::onCirculate(const xcb_circulate_notify_event_t& e) {
    const auto it = topLevels_.find(e.window);
    if (e.event != x_.root() || it == topLevels_.end()) return;
    // The event names no sibling, only an end of the stack; the back of the vector is the top.
    std::erase(stacking_, e.window);
    if (e.place == XCB_PLACE_ON_TOP) stacking_.push_back(e.window);
    else stacking_.insert(stacking_.begin(), e.window);
    if (it->second.mapped) changed(e.window, it->second.bounds);
}

// The server moved the window because its parent was resized. The size is unchanged, so only the
// origin is replaced.
void X11WindowList::onGravity(const xcb_gravity_notify_event_t& e) {
    const auto it = topLevels_.find(e.window);
    if (e.event != x_.root() || it == topLevels_.end()) return;
    const Rect before = it->second.bounds;
    it->second.bounds.origin = {double(e.x), double(e.y)};
    if (it->second.mapped) changed(e.window, before);
}

void X11WindowList::onPropertyChange(const xcb_property_notify_event_t& e, std::uint32_t sequence) {
    const xcb_ewmh_connection_t& ewmh = x_.ewmh();
    if (e.window == x_.root()) {
        if (e.atom == ewmh._NET_CLIENT_LIST_STACKING) readClientList();
        return;
    }
    // Events can still come from a window that was forgotten, since forgetting it does not
    // withdraw the selection made on it.
    if (!clients_.count(e.window)) return;
    if (e.atom == ewmh._NET_WM_STATE) {
        readState(e.window);
    } else if (e.atom == x_.gtkFrameExtentsAtom()) {
        readOwnMargin(e.window);
    } else if (e.atom == XCB_ATOM_WM_CLASS) {
        readClass(e.window);
    } else if (e.atom == ewmh._NET_WM_ICON) {
        // Passed on without reading the icon. The sequence number lets an observer tell its own
        // write from a later one.
        tellClient({ClientNotice::Kind::iconChanged, e.window, clients_.at(e.window).windowClass, sequence});
    } else if (e.atom == ewmh._NET_WM_PID || e.atom == ewmh._NET_WM_WINDOW_TYPE) {
        // Goes through the full read, which also looks up the frame again and repeats the class
        // notice.
        learnClients({e.window});
    }
}

// When several clients share a top-level window, the first in map order is returned; the emplace
// in onScreenWindows() keeps that same one. The pointer is good only while the entry stays in
// clients_.
const X11WindowList::Client* X11WindowList::clientIn(xcb_window_t topLevel) const {
    for (const auto& [window, client] : clients_)
        if (client.topLevel == topLevel) return &client;
    return nullptr;
}

// Moves the origin to the primary monitor's top-left corner, with y still growing downward. With
// the primary at x = 1920, root x 2000 becomes 80.
Rect X11WindowList::toListCoordinates(const Rect& root) {
    const Rect primary = screens_.primaryRootFrame();
    return Rect{{root.origin.x - primary.origin.x, root.origin.y - primary.origin.y}, root.size};
}

void X11WindowList::changed(xcb_window_t topLevel, const std::optional<Rect>& before, bool appeared) {
    // Skips the search when nobody listens. A top-level window that holds no client, such as a
    // menu, ends here without a notice.
    const Client* client = observers_.empty() ? nullptr : clientIn(topLevel);
    if (!client) return;
    const auto it = topLevels_.find(topLevel);
    // Without earlier bounds the current ones are the whole area. A window already removed from
    // topLevels_ contributes just the bounds passed in.
    Rect area = before.value_or(it != topLevels_.end() ? it->second.bounds : Rect{});
    if (it != topLevels_.end()) area = unionOf(area, it->second.bounds);
    const WindowListChange change{toListCoordinates(area), appeared, client->pid};
    observers_.forEach([&change](const ChangeObserver& observer) { observer(change); });
}

std::optional<std::vector<WindowListEntry>> X11WindowList::onScreenWindows() {
    // An absent result means the list could not be read, as opposed to an empty one, which means
    // no window is showing.
    if (!x_.isConnected() || !clientListRead_) return std::nullopt;
    const xcb_ewmh_connection_t& ewmh = x_.ewmh();
    std::map<xcb_window_t, const Client*> clientOf;
    for (const auto& [window, client] : clients_)
        if (client.topLevel != XCB_NONE) clientOf.emplace(client.topLevel, &client);
    const Rect primary = screens_.primaryRootFrame();

    std::vector<WindowListEntry> entries;
    entries.reserve(clientOf.size());
    // stacking_ runs from bottom to top, so walking it backwards lists the frontmost window first.
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        const auto client = clientOf.find(*it);
        if (client == clientOf.end()) continue;
        const TopLevel& topLevel = topLevels_.at(*it);
        const Client& known = *client->second;
        // The manager unmaps the frame of a window that is minimized or on another desktop.
        if (!topLevel.mapped || contains(known.state, ewmh._NET_WM_STATE_HIDDEN)) continue;
        if (known.type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP) continue;

        WindowListEntry entry;
        entry.ownerPid = known.pid;
        entry.bounds = Rect{{topLevel.bounds.origin.x - primary.origin.x, topLevel.bounds.origin.y - primary.origin.y},
                            topLevel.bounds.size};
        // The dock type is tested first, so a panel that also has the above state still gets the
        // dock layer.
        if (known.type == ewmh._NET_WM_WINDOW_TYPE_DOCK) entry.layer = dockLayer;
        else if (contains(known.state, ewmh._NET_WM_STATE_ABOVE) || known.type == ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION)
            entry.layer = aboveLayer;
        else entry.layer = 0;
        // The shadow lies around the client; a manager frames such a window with nothing of its own.
        entry.ownMargin = known.ownMargin;
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace qv
