/*
 * Posts notices to the desktop's notification server and turns clicks on them into calls of the
 * activation handler. shown_ links the two directions: the reply to Notify stores the server's id
 * under the request's identifier, a later add sends that id to replace the notice, and the
 * server's signals are matched back by id. Replies and signals need a running event loop.
 */
#include "linux/notifications/DBusUserNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

#include "linux/notifications/NotificationsLog.h"

namespace qv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

// QtDBus connects by the signatures written in SLOT, so they must match both the slots'
// declarations and the argument types of the signals.
DBusUserNotifications::DBusUserNotifications(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void DBusUserNotifications::requestAuthorization(std::function<void(bool)> completion) {
    // Asks the bus, not the user. The bus queries block, and the completion runs before this
    // method returns.
    QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
    if (!daemon) return completion(false);
    if (daemon->isServiceRegistered(kService).value()) return completion(true);
    const QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
    completion(activatable.isValid() && activatable.value().contains(kService));
}

void DBusUserNotifications::add(const NotificationRequest& request) {
    const auto previous = shown_.find(request.identifier);
    // In this protocol 0 asks for a new notice.
    const uint replacesId = previous == shown_.end() ? 0 : previous->second;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The order is fixed by Notify: application name, id to replace, icon, title, body, actions,
    // hints, timeout. Actions are pairs of key and label, here "default" and "View"; a timeout of
    // -1 leaves the duration to the server.
    call << QStringLiteral("quillvesper") << replacesId << QString() << QString::fromStdString(request.title)
         << QString::fromStdString(request.body) << QStringList{QStringLiteral("default"), QStringLiteral("View")}
         << QVariantMap{} << -1;
    // Asynchronous: a server started on demand may take a moment to answer.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier = request.identifier] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError()) shown_[identifier] = reply.value();
        else qCInfo(notificationsLog, "the notification was not shown: %s", qPrintable(reply.error().message()));
        watcher->deleteLater();
    });
}

void DBusUserNotifications::setActivationHandler(Activation handler) { activation_ = std::move(handler); }

void DBusUserNotifications::onActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != QLatin1String("default")) return;
    // The signal can concern another program's notice; its id is not found here and nothing
    // happens.
    for (const auto& [identifier, shownId] : shown_) {
        if (shownId != id) continue;
        const std::string activated = identifier;  // the handler may post again
        if (activation_) activation_(activated);
        return;
    }
}

// Forgetting the id makes the next add for this identifier post a new notice instead of naming a
// closed one.
void DBusUserNotifications::onNotificationClosed(uint id, uint) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it->second == id) {
            shown_.erase(it);
            return;
        }
    }
}

}  // namespace qv
