#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

// Records the signals one interface sends on a connection, as a panel listening to an item would.
class DBusSignalRecorder : public QObject {
    Q_OBJECT
public:
    DBusSignalRecorder(QDBusConnection bus, const QString& interface, const QString& name) {
        bus.connect(QString(), QString(), interface, name, this, SLOT(record(QDBusMessage)));
        // The bus handles one connection's messages in order: once this answer is in, so is
        // the match rule, and no signal sent from now on is missed.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    QList<QDBusMessage> received;

public Q_SLOTS:
    void record(const QDBusMessage& message) { received.append(message); }
};
