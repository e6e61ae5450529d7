#pragma once

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <string>

#include "platform/UserNotifications.h"

namespace qv {

// Desktop notifications through the org.freedesktop.Notifications service on the session bus.
// A notice posted again under the same identifier replaces the one still shown (replaces_id);
// its "default" action (a click on the notice) reaches the activation handler.
class DBusUserNotifications : public QObject, public UserNotifications {
    Q_OBJECT

public:
    explicit DBusUserNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

    // Granted when a notification server runs or can be started on the bus.
    void requestAuthorization(std::function<void(bool granted)> completion) override;
    void add(const NotificationRequest& request) override;
    void setActivationHandler(Activation handler) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    Activation activation_;
    // The server's id of the notice shown for each identifier.
    std::map<std::string, uint> shown_;
};

}  // namespace qv
