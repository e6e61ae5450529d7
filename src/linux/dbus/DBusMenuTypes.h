#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv {

// The structures of com.canonical.dbusmenu and org.kde.StatusNotifierItem as they
// travel over D-Bus.

// One node of a menu layout, (ia{sv}av): its id, its properties and its children,
// each child wrapped in a variant.
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// The properties of one item, (ia{sv}).
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// The names of properties one item no longer has, (ias).
struct DBusMenuItemRemoved {
    int id = 0;
    QStringList names;
};
using DBusMenuItemRemovedList = QList<DBusMenuItemRemoved>;

// One event of a group a host sends at once, (isvu): the item's id, what happened, data that
// goes with it, and when.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// One image of an icon, (iiay): width, height, and ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using SniPixmapList = QList<SniPixmap>;

// An item's tooltip, (sa(iiay)ss): icon name, icon images, title, description.
struct SniToolTip {
    QString iconName;
    SniPixmapList images;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemRemoved& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemRemoved& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);
QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

// Makes the types above known to Qt's D-Bus marshalling; safe to call more than once.
void registerDBusMenuTypes();

}  // namespace qv

Q_DECLARE_METATYPE(qv::DBusMenuLayout)
Q_DECLARE_METATYPE(qv::DBusMenuItemProperties)
Q_DECLARE_METATYPE(qv::DBusMenuItemRemoved)
Q_DECLARE_METATYPE(qv::DBusMenuEvent)
Q_DECLARE_METATYPE(qv::SniPixmap)
Q_DECLARE_METATYPE(qv::SniToolTip)
