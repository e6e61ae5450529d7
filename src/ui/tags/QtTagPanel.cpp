#include "ui/tags/QtTagPanel.h"

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ui/tags/TagWidget.h"
#include "ui/tags/X11PlacementWatch.h"

namespace qv {

namespace {

// Screen coordinates (bottom-left of the primary monitor, y up) and root
// coordinates (top-left of the root window, y down) turn into each other the
// same way, about the primary monitor's bottom edge.
Rect between(const Rect& r, const Rect& primary, double sign) {
    const double bottom = primary.origin.y + primary.size.height;
    return Rect{{r.origin.x + sign * primary.origin.x, bottom - r.origin.y - r.size.height}, r.size};
}

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

// Keeps the tag out of taskbars and pagers. The window manager drops _NET_WM_STATE
// whenever the window is withdrawn, so this is said again before every mapping.
void skipTaskbarAndPager(WId window) {
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom(c, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 2, states);
}

// The child of the root that holds the window: its frame when the window manager reparents it.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window) {
    for (int depth = 0; depth < 64 && window != XCB_NONE; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_NONE) return window;
        window = parent;
    }
    return XCB_NONE;
}

}  // namespace

QtTagPanel::QtTagPanel(WindowRef above, std::function<Rect()> primaryRoot)
    : primaryRoot_(std::move(primaryRoot)), above_(static_cast<xcb_window_t>(above)),
      widget_(std::make_unique<TagWidget>()) {
    widget_->resize(1, 1);
    widget_->winId();  // the native window, so that it can be made transient now
    // As the window's transient the tag stays just above it in the stacking order,
    // below other applications' windows, and goes away with it when it is minimized.
    owner_.reset(QWindow::fromWinId(static_cast<WId>(above)));
    if (owner_ && widget_->windowHandle()) widget_->windowHandle()->setTransientParent(owner_.get());

    placementWatch_ = std::make_unique<X11PlacementWatch>(
        x11Connection(), static_cast<xcb_window_t>(widget_->winId()), [this](const QRect& g, bool current) {
            if (!placementHandler_) return;
            const Rect root{{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}};
            placementHandler_(PanelPlacement{between(root, primaryRoot_(), -1), current});
        });
    QObject::connect(widget_.get(), &TagWidget::dragged, widget_.get(), [this] {
        if (!moveHandler_) return;
        // A drag's move is a request of the agent's own like any other.
        placementWatch_->readBack();
        moveHandler_();
    });
}

QtTagPanel::~QtTagPanel() {
    placementWatch_.reset();
    widget_.reset();
}

void QtTagPanel::setDrawing(const TagDrawing& drawing) { widget_->setDrawing(drawing); }

void QtTagPanel::setFrame(const Rect& frame) {
    const Rect root = between(frame, primaryRoot_(), +1);
    const QRect geometry(qRound(root.origin.x), qRound(root.origin.y), qRound(root.size.width),
                         qRound(root.size.height));
    widget_->setGeometry(geometry);
    // Every layout follows a change of the window, a raise among them.
    keepAboveOwner(false);
    placementWatch_->readBack();
}

void QtTagPanel::keepAboveOwner(bool lookAgain) {
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    if (lookAgain || ownerTopLevel_ == XCB_NONE) ownerTopLevel_ = topLevelOf(c, above_);
    if (ownerTopLevel_ == XCB_NONE) return;
    const std::uint32_t values[] = {ownerTopLevel_, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, static_cast<xcb_window_t>(widget_->winId()),
                         XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c);
}

Rect QtTagPanel::frame() const {
    const QRect g = widget_->geometry();
    return between(Rect{{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}}, primaryRoot_(), -1);
}

bool QtTagPanel::isVisible() const { return widget_->isVisible(); }

void QtTagPanel::orderFront() {
    if (widget_->isVisible()) return;
    skipTaskbarAndPager(widget_->winId());
    // A window manager may have iconified the tag with its window; Qt then takes the
    // tag for minimized and would map it iconic again.
    widget_->setWindowState(Qt::WindowNoState);
    // The window manager may have framed the window anew since the last showing.
    keepAboveOwner(true);
    widget_->show();
    keepAboveOwner(false);
    placementWatch_->readBack();
}

void QtTagPanel::orderOut() { widget_->hide(); }

void QtTagPanel::setMoveHandler(std::function<void()> handler) { moveHandler_ = std::move(handler); }

void QtTagPanel::setPlacementHandler(std::function<void(const PanelPlacement&)> handler) {
    placementHandler_ = std::move(handler);
}

WindowRef QtTagPanel::windowId() const { return static_cast<WindowRef>(widget_->winId()); }

std::unique_ptr<TagPanel> QtTagPanelFactory::makePanel(WindowRef above) {
    return std::make_unique<QtTagPanel>(above, primaryRoot_);
}

}  // namespace qv
