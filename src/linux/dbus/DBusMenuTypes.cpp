/*
 * Marshals the D-Bus menu and tray item structures in both directions and registers them with Qt.
 * Each struct has a pair of operators that write and read its members in one fixed order, and the
 * two halves must change together. The structures carry no member names on the wire, so that order
 * is the whole contract with the peer. Qt reaches the operators through its meta-type system, so
 * registerDBusMenuTypes() has to run before a value of these types is sent inside a variant.
 */
#include "linux/dbus/DBusMenuTypes.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace qv {

// Writes a node and, through its children, the whole tree below it. A D-Bus signature cannot refer
// to itself, so each child is hidden in a variant, and Qt calls this operator again when it
// marshals that variant. A root with two leaves becomes one structure whose array holds two
// variants, each with an (ia{sv}av) of its own and an empty array.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The element type is given up front, so a leaf without children still writes a correctly
    // typed empty array.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children) argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // The target may already hold children; without this they would stay in front of those being
    // read.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        // A child read back from the bus arrives as a still-marshalled argument.
        DBusMenuLayout child;
        // Unwraps the variant and calls this same operator for the child, so the recursion goes as
        // deep as the menu is nested.
        qvariant_cast<QDBusArgument>(wrapped.variant()) >> child;
        layout.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemRemoved& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemRemoved& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    // The data member is a QDBusVariant already, so it is written as a variant (v) without any
    // wrapping here.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip) {
    argument.beginStructure();
    // Title and description are both strings, so swapping them would leave the signature unchanged
    // and no type check would notice.
    argument << toolTip.iconName << toolTip.images << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.images >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes() {
    // A static local is initialised once, even with several threads calling, so later calls skip
    // the lambda.
    static const bool once = [] {
        // Registration ties the operators to one exact type, so the lists are registered
        // separately from their elements.
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuItemRemoved>();
        qDBusRegisterMetaType<DBusMenuItemRemovedList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        // No structure here has a member of this type (aas); registering it lets such a value
        // travel inside a variant, as in a property map.
        qDBusRegisterMetaType<QList<QStringList>>();
        // The generated adaptors name the lists as written in the interface files.
        qRegisterMetaType<DBusMenuItemPropertiesList>("qv::DBusMenuItemPropertiesList");
        qRegisterMetaType<DBusMenuItemRemovedList>("qv::DBusMenuItemRemovedList");
        qRegisterMetaType<DBusMenuEventList>("qv::DBusMenuEventList");
        qRegisterMetaType<SniPixmapList>("qv::SniPixmapList");
        return true;
    }();
    (void)once;
}

}  // namespace qv
