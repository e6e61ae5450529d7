/*
 * Plays the watcher side of the StatusNotifierItem protocol over a real session bus. Once start
 * has succeeded, incoming calls arrive at handleMessage, which records registrations and answers
 * property reads from that record. The record survives stop, so items registered before a restart
 * are still listed after it.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>

// A panel's StatusNotifierWatcher on the test's bus, on a connection of its own: it takes
// the watcher's well-known name, records the items that register, and says a host is there.
class FakeStatusNotifierWatcher : public QDBusVirtualObject {
public:
    explicit FakeStatusNotifierWatcher(const QString& connectionName)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}
    ~FakeStatusNotifierWatcher() override {
        stop();
        QDBusConnection::disconnectFromBus(bus_.name());
    }

    QDBusConnection& bus() { return bus_; }

    bool start() {
        // The object goes up before the name is taken, so a client that reacts to the name
        // appearing already finds something to call.
        if (!bus_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this)) return false;
        if (!bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) return false;
        bus_.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                             QStringLiteral("org.kde.StatusNotifierWatcher"),
                                             QStringLiteral("StatusNotifierHostRegistered")));
        return true;
    }
    void stop() {
        bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    const QStringList& registered() const { return registered_; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
            // As the real watchers do: an item that registers by its path is the caller's own.
            const QString item = message.arguments().value(0).toString();
            // For example, the path "/StatusNotifierItem" sent by ":1.7" is kept as
            // ":1.7/StatusNotifierItem", while a bus name is kept as it came. Registering twice
            // adds two entries.
            registered_ << (item.startsWith(QLatin1Char('/')) ? message.service() + item : item);
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            // Get carries the interface name first and the property name second, hence index 1.
            const QString name = message.arguments().value(1).toString();
            QVariant value;
            if (name == QLatin1String("IsStatusNotifierHostRegistered")) value = true;
            else if (name == QLatin1String("RegisteredStatusNotifierItems")) value = registered_;
            else if (name == QLatin1String("ProtocolVersion")) value = 0;
            else return false;
            // The D-Bus signature of Get returns a variant, so the value is wrapped; a bare bool
            // or list would go out with the wrong type.
            connection.send(message.createReply(QVariantList{QVariant::fromValue(QDBusVariant(value))}));
            return true;
        }
        // False tells QtDBus that the call was not handled, and it then answers the caller with an
        // error.
        return false;
    }

private:
    QDBusConnection bus_;
    QStringList registered_;
};
