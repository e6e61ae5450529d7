#pragma once

#include <QDBusContext>
#include <QDBusMessage>

#include "DBusMenuAdaptor.h"
#include "InterfaceDescriptions.h"
#include "StatusNotifierItemAdaptor.h"

namespace qv {

// The adaptors generated from the interface files, each method also taking a call with any
// other arguments, which it refuses with InvalidArgs and acts on in no way. Qt looks for a
// method of the call's exact signature first and for one that takes the message alone only
// then; without these it would answer such a call with UnknownMethod, as though the method
// were not there.
//
// While a call runs, Qt gives its context to the object behind the adaptor, which uses it to
// answer late or with an error.

// Refuses the call being handled.
void refuseArguments(const QDBusContext& context, const QDBusMessage& message);
// Sends the answer to the call being handled at once, before the rest of its work.
void answerFirst(const QDBusContext& context, const QVariantList& values = {});

// The interface's name and description are given again: Qt reads them from the class itself.
class CheckedDBusMenuAdaptor : public DBusMenuAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_CLASSINFO("D-Bus Introspection", QV_DBUSMENU_DESCRIPTION)
public:
    using DBusMenuAdaptor::DBusMenuAdaptor;

public Q_SLOTS:
    void GetLayout(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void GetGroupProperties(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void GetProperty(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void Event(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void EventGroup(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void AboutToShow(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void AboutToShowGroup(const QDBusMessage& message) { refuseArguments(*parent(), message); }
};

class CheckedStatusNotifierItemAdaptor : public StatusNotifierItemAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_CLASSINFO("D-Bus Introspection", QV_STATUS_NOTIFIER_ITEM_DESCRIPTION)
public:
    using StatusNotifierItemAdaptor::StatusNotifierItemAdaptor;

public Q_SLOTS:
    void Activate(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void SecondaryActivate(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void ContextMenu(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void Scroll(const QDBusMessage& message) { refuseArguments(*parent(), message); }
    void ProvideXdgActivationToken(const QDBusMessage& message) { refuseArguments(*parent(), message); }
};

}  // namespace qv
