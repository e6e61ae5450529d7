#include "linux/dbus/DBusMenuExporter.h"

#include <QBuffer>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>

#include <map>

#include "linux/dbus/DBusProperties.h"

namespace qv {

namespace {

// The X keysym names of the keys a key equivalent may use; others have no name here, and an
// item with one exports no shortcut rather than one a host would draw wrongly.
std::optional<QString> keysymName(const std::string& key) {
    if (key.size() != 1) return std::nullopt;
    const char c = key[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return QString(QLatin1Char(c));
    if (c >= 'A' && c <= 'Z') return QString(QLatin1Char(static_cast<char>(c - 'A' + 'a')));
    static const std::map<char, const char*> names{
        {',', "comma"},        {'.', "period"},        {';', "semicolon"}, {'/', "slash"},
        {'-', "minus"},        {'=', "equal"},         {' ', "space"},     {'[', "bracketleft"},
        {']', "bracketright"}, {'\\', "backslash"},    {'\'', "apostrophe"}, {'`', "grave"},
    };
    const auto found = names.find(c);
    if (found == names.end()) return std::nullopt;
    return QString::fromLatin1(found->second);
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

DBusMenuExporter::DBusMenuExporter(QObject* parent) : QDBusVirtualObject(parent) { registerDBusMenuTypes(); }

bool DBusMenuExporter::exportOn(QDBusConnection connection, const QString& path) {
    if (!connection.registerVirtualObject(path, this)) return false;
    connection_ = connection;
    path_ = path;
    return true;
}

void DBusMenuExporter::unexport() {
    if (connection_) connection_->unregisterObject(path_);
    connection_.reset();
}

QString DBusMenuExporter::label(const std::string& title) {
    return QString::fromStdString(title).replace(QLatin1Char('_'), QStringLiteral("__"));
}

QList<QStringList> DBusMenuExporter::shortcut(const KeyEquivalent& key) {
    const std::optional<QString> name = keysymName(key.key);
    if (!name) return {};
    QStringList combination;
    if (key.command) combination << QStringLiteral("Control");
    combination << *name;
    return {combination};
}

QVariantMap DBusMenuExporter::properties(const MenuItem& item, const IconPainter& iconPainter) {
    QVariantMap result;
    if (item.isSeparator) {
        result.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return result;
    }
    result.insert(QStringLiteral("label"), label(item.title));
    // A disabled item (the header line) stays in the menu, greyed.
    if (!item.enabled) result.insert(QStringLiteral("enabled"), false);
    if (item.image && iconPainter)
        result.insert(QStringLiteral("icon-data"), png(iconPainter(*item.image)));
    if (item.checked) {
        result.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        result.insert(QStringLiteral("toggle-state"), 1);
    }
    if (item.keyEquivalent) {
        const QList<QStringList> keys = shortcut(*item.keyEquivalent);
        if (!keys.isEmpty()) result.insert(QStringLiteral("shortcut"), QVariant::fromValue(keys));
    }
    if (item.submenu) result.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return result;
}

DBusMenuExporter::Node DBusMenuExporter::build(const MenuItem& item) {
    Node node;
    node.item = item;
    node.item.submenu.reset();
    if (item.submenu) {
        node.item.submenu.emplace();
        for (const MenuItem& child : *item.submenu) node.children.push_back(build(child));
    }
    node.properties = properties(item, iconPainter_);
    return node;
}

QString DBusMenuExporter::shape(const std::vector<Node>& nodes) {
    // What decides the kind of widget a host makes for each item; the rest are properties.
    QString result;
    for (const Node& node : nodes) {
        result += node.properties.value(QStringLiteral("type"), QStringLiteral("standard")).toString();
        result += QLatin1Char(':') + node.properties.value(QStringLiteral("toggle-type")).toString();
        result += QLatin1Char(':') + node.properties.value(QStringLiteral("children-display")).toString();
        result += QLatin1Char('(') + shape(node.children) + QLatin1Char(')');
    }
    return result;
}

void DBusMenuExporter::number(std::vector<Node>& nodes) {
    for (Node& node : nodes) {
        node.id = nextId_++;
        number(node.children);
    }
}

void DBusMenuExporter::collectChanges(const std::vector<Node>& before, const std::vector<Node>& after,
                                      DBusMenuItemPropertiesList& updated, DBusMenuItemRemovedList& removed) const {
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Node& was = before[i];
        const Node& is = after[i];
        QVariantMap changed;
        for (auto it = is.properties.begin(); it != is.properties.end(); ++it)
            if (was.properties.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
        QStringList gone;
        for (auto it = was.properties.begin(); it != was.properties.end(); ++it)
            if (!is.properties.contains(it.key())) gone << it.key();
        if (!changed.isEmpty()) updated.append({is.id, changed});
        if (!gone.isEmpty()) removed.append({is.id, gone});
        collectChanges(was.children, is.children, updated, removed);
    }
}

void DBusMenuExporter::setItems(const std::vector<MenuItem>& items) {
    std::vector<Node> nodes;
    for (const MenuItem& item : items) nodes.push_back(build(item));

    if (shape(nodes) == shape(nodes_)) {
        // Same shape: the items keep their ids and only what changed goes out.
        std::function<void(const std::vector<Node>&, std::vector<Node>&)> keepIds =
            [&](const std::vector<Node>& from, std::vector<Node>& to) {
                for (std::size_t i = 0; i < to.size(); ++i) {
                    to[i].id = from[i].id;
                    keepIds(from[i].children, to[i].children);
                }
            };
        keepIds(nodes_, nodes);
        DBusMenuItemPropertiesList updated;
        DBusMenuItemRemovedList removed;
        collectChanges(nodes_, nodes, updated, removed);
        nodes_ = std::move(nodes);
        if (!updated.isEmpty() || !removed.isEmpty())
            emitSignal(QStringLiteral("ItemsPropertiesUpdated"),
                       {QVariant::fromValue(updated), QVariant::fromValue(removed)});
        return;
    }
    // Fresh ids, so that an event for an item of the old layout finds nothing.
    number(nodes);
    nodes_ = std::move(nodes);
    ++revision_;
    emitSignal(QStringLiteral("LayoutUpdated"), {QVariant::fromValue(revision_), QVariant::fromValue(0)});
}

const DBusMenuExporter::Node* DBusMenuExporter::find(const std::vector<Node>& nodes, int id) {
    for (const Node& node : nodes) {
        if (node.id == id) return &node;
        if (const Node* found = find(node.children, id)) return found;
    }
    return nullptr;
}

const DBusMenuExporter::Node* DBusMenuExporter::find(int id) const { return find(nodes_, id); }

QVariantMap DBusMenuExporter::rootProperties() const {
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
}

QVariantMap DBusMenuExporter::filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) return properties;
    QVariantMap result;
    for (const QString& name : names)
        if (properties.contains(name)) result.insert(name, properties.value(name));
    return result;
}

DBusMenuLayout DBusMenuExporter::layoutOf(const Node* node, int depth, const QStringList& names) const {
    DBusMenuLayout result;
    result.id = node ? node->id : 0;
    result.properties = filtered(node ? node->properties : rootProperties(), names);
    if (depth == 0) return result;
    for (const Node& child : node ? node->children : nodes_)
        result.children.append(layoutOf(&child, depth < 0 ? depth : depth - 1, names));
    return result;
}

DBusMenuLayout DBusMenuExporter::layout() const { return layoutOf(nullptr, -1, {}); }

bool DBusMenuExporter::aboutToShow(int id) {
    if (id != 0 || !aboutToShow_) return false;
    const unsigned before = revision_;
    aboutToShow_();
    return revision_ != before;
}

void DBusMenuExporter::event(int id, const QString& eventId) {
    if (eventId == QLatin1String("opened") && id == 0) {
        // Hosts that do not ask with AboutToShow say so here; the menu is set afresh once.
        if (!std::exchange(openedByAboutToShow_, false)) aboutToShow(0);
        return;
    }
    if (eventId == QLatin1String("closed") && id == 0) {
        openedByAboutToShow_ = false;
        return;
    }
    if (eventId != QLatin1String("clicked")) return;
    const Node* node = find(id);
    if (!node || !node->item.enabled || node->item.action == MenuAction::none || !chosen_) return;
    // A copy: the handler may set the items again.
    const MenuItem item = node->item;
    // The host passes no keyboard state, so the X server is asked now, while the click is fresh.
    chosen_(item, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
}

void DBusMenuExporter::emitSignal(const QString& name, const QVariantList& arguments) {
    if (!connection_) return;
    QDBusMessage signal = QDBusMessage::createSignal(path_, QString::fromLatin1(interfaceName), name);
    signal.setArguments(arguments);
    connection_->send(signal);
}

bool DBusMenuExporter::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    const auto reply = [&](const QVariantList& values) {
        connection.send(message.createReply(values));
        return true;
    };
    const auto fail = [&](const QString& text) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, text));
        return true;
    };

    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties"))
        return answerPropertiesCall(message, connection,
                                    {{QStringLiteral("Version"), 3u},
                                     {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                                     {QStringLiteral("Status"), QStringLiteral("normal")},
                                     {QStringLiteral("IconThemePath"), QStringList{}}});
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(interfaceName)) return false;

    if (member == QLatin1String("GetLayout") && arguments.size() == 3) {
        const int parent = arguments[0].toInt();
        const Node* node = parent == 0 ? nullptr : find(parent);
        if (parent != 0 && !node) return fail(QStringLiteral("no item %1").arg(parent));
        return reply({QVariant::fromValue(revision_),
                      QVariant::fromValue(layoutOf(node, arguments[1].toInt(), arguments[2].toStringList()))});
    }
    if (member == QLatin1String("GetGroupProperties") && arguments.size() == 2) {
        const QList<int> ids = qdbus_cast<QList<int>>(arguments[0]);
        const QStringList names = arguments[1].toStringList();
        DBusMenuItemPropertiesList result;
        for (int id : ids) {
            if (id == 0) result.append({0, filtered(rootProperties(), names)});
            else if (const Node* node = find(id)) result.append({id, filtered(node->properties, names)});
        }
        return reply({QVariant::fromValue(result)});
    }
    if (member == QLatin1String("GetProperty") && arguments.size() == 2) {
        const int id = arguments[0].toInt();
        const Node* node = find(id);
        const QVariantMap properties = id == 0 ? rootProperties() : node ? node->properties : QVariantMap{};
        const QString name = arguments[1].toString();
        if (!properties.contains(name)) return fail(QStringLiteral("no property ") + name);
        return reply({QVariant::fromValue(QDBusVariant(properties.value(name)))});
    }
    if (member == QLatin1String("Event") && arguments.size() == 4) {
        // Answered first: the item's action may open a modal window.
        connection.send(message.createReply());
        event(arguments[0].toInt(), arguments[1].toString());
        return true;
    }
    if (member == QLatin1String("EventGroup") && arguments.size() == 1) {
        struct Pending {
            int id;
            QString eventId;
        };
        std::vector<Pending> events;
        QList<int> unknown;
        const QDBusArgument group = qvariant_cast<QDBusArgument>(arguments[0]);
        group.beginArray();
        while (!group.atEnd()) {
            int id = 0;
            QString eventId;
            QDBusVariant data;
            unsigned timestamp = 0;
            group.beginStructure();
            group >> id >> eventId >> data >> timestamp;
            group.endStructure();
            if (id != 0 && !find(id)) unknown << id;
            else events.push_back({id, eventId});
        }
        group.endArray();
        connection.send(message.createReply({QVariant::fromValue(unknown)}));
        for (const Pending& pending : events) event(pending.id, pending.eventId);
        return true;
    }
    if (member == QLatin1String("AboutToShow") && arguments.size() == 1) {
        const int id = arguments[0].toInt();
        const bool changed = aboutToShow(id);
        if (id == 0) openedByAboutToShow_ = true;
        return reply({changed});
    }
    if (member == QLatin1String("AboutToShowGroup") && arguments.size() == 1) {
        QList<int> needUpdate;
        QList<int> unknown;
        for (int id : qdbus_cast<QList<int>>(arguments[0])) {
            if (id != 0 && !find(id)) unknown << id;
            else if (aboutToShow(id)) needUpdate << id;
            if (id == 0) openedByAboutToShow_ = true;
        }
        return reply({QVariant::fromValue(needUpdate), QVariant::fromValue(unknown)});
    }
    return false;
}

QString DBusMenuExporter::introspect(const QString&) const {
    return QStringLiteral(R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/>
    <arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/>
    <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps"/>
    <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision"/>
    <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
    <arg type="i" name="id"/>
    <arg type="u" name="timestamp"/>
  </signal>
</interface>
)xml");
}

}  // namespace qv
