/*
 * Replies by hand to the D-Bus call a context is handling, with an InvalidArgs error or an early
 * answer.
 */
#include "linux/dbus/CheckedAdaptors.h"

#include <QDBusConnection>

namespace qv {

void refuseArguments(const QDBusContext& context, const QDBusMessage& message) {
    context.sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("%1.%2 takes other arguments than (%3)")
                               .arg(message.interface(), message.member(), message.signature()));
}

void answerFirst(const QDBusContext& context, const QVariantList& values) {
    // Without this, Qt would send a second reply when the slot returns.
    context.setDelayedReply(true);
    context.connection().send(context.message().createReply(values));
}

}  // namespace qv
