#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace qv {

// Answers an org.freedesktop.DBus.Properties call (Get, GetAll) on an exported object from
// its read-only properties; false for any other message.
inline bool answerPropertiesCall(const QDBusMessage& message, const QDBusConnection& connection,
                                 const QVariantMap& properties) {
    if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties")) return false;
    const QVariantList arguments = message.arguments();
    if (message.member() == QLatin1String("GetAll")) {
        connection.send(message.createReply(QVariantList{properties}));
        return true;
    }
    if (message.member() != QLatin1String("Get") || arguments.size() != 2) return false;
    const QString name = arguments[1].toString();
    if (!properties.contains(name))
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property ") + name));
    else
        connection.send(message.createReply({QVariant::fromValue(QDBusVariant(properties.value(name)))}));
    return true;
}

}  // namespace qv
