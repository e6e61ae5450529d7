/*
 * Tracks two independent kinds of tray host and emits changed() when either may be different. The
 * XEmbed side is read from the X server at the time of asking, and a native event filter notices a
 * manager announcing itself. The StatusNotifier side is cached: bus signals start a zero-length
 * timer, which sends an asynchronous property query, and its answer goes through
 * setStatusNotifierHost(). The constructor sends the first query itself, once the signals are
 * connected.
 */
#include "linux/dbus/TrayHosts.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "linux/dbus/StatusNotifierItem.h"

namespace qv {

namespace {

// Null without a GUI application or when Qt runs on another platform, such as Wayland, so callers
// must allow for it. The connection belongs to Qt and must not be closed here.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply. The 0 (only_if_exists) makes the server create a missing atom, so
// the name can be matched later even if no tray manager has used it yet.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The screen the display names (":0.1" is screen 1), which the tray selection is for.
int screenNumber() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const std::string text(display);
    const auto colon = text.rfind(':');
    // Searching from the last colon skips dots in a host name: "my.host:0" gives screen 0,
    // "my.host:0.1" gives 1.
    const auto dot = text.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(text.c_str() + dot + 1);
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stops at the last screen, so a number that is too high cannot run off the end: with two
    // screens, number 5 makes one step.
    for (int skip = screenNumber(); skip > 0 && screens.rem > 1; --skip) xcb_screen_next(&screens);
    return screens.data ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

TrayHosts::TrayHosts(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      watcher_(QString::fromLatin1(StatusNotifierItem::watcherService), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    if (xcb_connection_t* connection = x11Connection()) {
        managerAtom_ = atom(connection, "MANAGER");
        selectionAtom_ = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber()));
        colorsAtom_ = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
        // A tray manager announces itself to the root window's structure listeners.
        const xcb_window_t root = rootWindow(connection);
        // Setting an event mask replaces this client's previous one, and Qt shares the connection,
        // so the bits already selected are read first and kept.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr),
            &std::free);
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        // The change has no reply to wait for; without the flush it could sit in the output buffer
        // while a manager announces itself.
        xcb_flush(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ask_.setSingleShot(true);
    ask_.setInterval(0);
    connect(&ask_, &QTimer::timeout, this, &TrayHosts::askWatcher);
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty owner means the watcher has left the bus, which settles the matter
                // without a query. A new owner starts with its own hosts, so it has to be asked.
                if (owner.isEmpty()) setStatusNotifierHost(false);
                else ask_.start();
            });
    const QString service = QString::fromLatin1(StatusNotifierItem::watcherService);
    const QString path = QString::fromLatin1(StatusNotifierItem::watcherPath);
    // Both signals lead to a question instead of setting the value directly: one host leaving
    // doesn't tell whether another remains.
    for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus_.connect(service, path, service, QString::fromLatin1(name), &ask_, SLOT(start()));

    // The first answer decides where the icon goes; until it is in, nothing is shown.
    askWatcher();
}

TrayHosts::~TrayHosts() {
    // The application may already be gone when this is destroyed.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

namespace {

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    if (!connection || selection == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

bool TrayHosts::xembedTray() const { return selectionOwner(x11Connection(), selectionAtom_) != XCB_WINDOW_NONE; }

std::optional<QColor> TrayHosts::xembedForeground() const {
    xcb_connection_t* connection = x11Connection();
    const xcb_window_t owner = selectionOwner(connection, selectionAtom_);
    if (owner == XCB_WINDOW_NONE || colorsAtom_ == XCB_ATOM_NONE) return std::nullopt;
    // Twelve cardinals, 0 to 65535: red, green and blue of the foreground, then of the
    // error, warning and success colours.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, owner, colorsAtom_, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &std::free);
    // The length is in bytes, so 12 stands for three 32-bit values: the foreground is enough, even
    // if the other colours are absent.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 12) return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // Scales 16 bits to 8, since 65535 / 257 = 255 and 32896 / 257 = 128. The clamp keeps larger
    // cardinals within QColor's range.
    const auto channel = [](uint32_t value) { return static_cast<int>(std::min<uint32_t>(value, 65535) / 257); };
    return QColor(channel(values[0]), channel(values[1]), channel(values[2]));
}

void TrayHosts::askWatcher() {
    const QString service = QString::fromLatin1(StatusNotifierItem::watcherService);
    QDBusMessage get = QDBusMessage::createMethodCall(service, QString::fromLatin1(StatusNotifierItem::watcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({service, QStringLiteral("IsStatusNotifierHostRegistered")});
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    // Until something settles the state, the newest question is the one awaitFirstAnswer() waits
    // for. The QPointer clears itself when the call object is deleted.
    if (!settled_) firstAnswer_ = pending;
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        // An error, such as no watcher on the bus, counts as no host, so a failed first question
        // settles the state too.
        setStatusNotifierHost(reply.isValid() && reply.value().variant().toBool());
    });
}

void TrayHosts::awaitFirstAnswer() {
    // Handles the answer (emitting changed()) before it returns.
    if (!settled_ && firstAnswer_) firstAnswer_->waitForFinished();
}

void TrayHosts::setStatusNotifierHost(bool present) {
    // The first answer gets through even when it is false and equals the initial value, because
    // listeners wait for it to place the icon. Both fields are set before changed() so that slots
    // read the new state.
    if (present == statusNotifierHost_ && settled_) return;
    statusNotifierHost_ = present;
    settled_ = true;
    Q_EMIT changed();
}

bool TrayHosts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as manager announcements are: 161 & 0x7f =
    // 33, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    // The second data word names the selection taken, so managers of other selections or screens
    // are ignored.
    if (client->type == managerAtom_ && client->format == 32 && client->data.data32[1] == selectionAtom_)
        // After this event has been handled: Qt's own tray code sees it too.
        QTimer::singleShot(0, this, &TrayHosts::changed);
    return false;
}

}  // namespace qv
