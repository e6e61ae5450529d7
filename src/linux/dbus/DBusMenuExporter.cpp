#include "linux/dbus/DBusMenuExporter.h"

#include <QFile>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>

#include <map>

#include "linux/dbus/CheckedAdaptors.h"
#include "linux/image/PngEncoding.h"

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

// What the process behind a bus name draws its menus with: Qt's widgets, as the panels built on
// Qt do, and in which style. Qt's own styles (Fusion, Windows) draw a checked item's icon,
// sunken, where the check mark would be; the KDE styles (Breeze, Oxygen), loaded as plugins,
// draw both.
DBusMenuExporter::HostKind hostKindOf(const QDBusConnection& bus, const QString& busName) {
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    ask.setArguments({busName});
    // Blocking without running events: no other call is handled in the middle of this one.
    const QDBusMessage pid = bus.call(ask, QDBus::Block, 1000);
    if (pid.type() != QDBusMessage::ReplyMessage || pid.arguments().isEmpty()) return {};
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid.arguments()[0].toUInt()));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    const QByteArray mapped = maps.readAll();
    const bool qt = mapped.contains("/libQt5Widgets.so") || mapped.contains("/libQt6Widgets.so");
    const bool drawsBoth = mapped.contains("/styles/breeze") || mapped.contains("/styles/oxygen");
    return {qt, qt && !drawsBoth};
}

}  // namespace

DBusMenuExporter::DBusMenuExporter(QObject* parent)
    : QObject(parent), adaptor_(new CheckedDBusMenuAdaptor(this)) {
    registerDBusMenuTypes();
    // Read by the adaptor for the interface's properties.
    setProperty("Version", 3u);
    setProperty("TextDirection", QStringLiteral("ltr"));
    setProperty("Status", QStringLiteral("normal"));
    setProperty("IconThemePath", QStringList{});

    setAfresh_.setSingleShot(true);
    setAfresh_.setInterval(0);
    connect(&setAfresh_, &QTimer::timeout, this, &DBusMenuExporter::setAfresh);
    answerDuringModal_.setSingleShot(true);
    answerDuringModal_.setInterval(0);
    // Whether the modal window changes the layout is not known yet: the hosts read it again.
    connect(&answerDuringModal_, &QTimer::timeout, this, [this] { answerAsked(true); });
}

DBusMenuExporter::~DBusMenuExporter() {
    // No host is left without an answer when the item goes (to a tray of another kind).
    answerAsked(true);
}

bool DBusMenuExporter::exportOn(QDBusConnection connection, const QString& path) {
    if (!connection.registerObject(path, this, QDBusConnection::ExportAdaptors)) return false;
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

QList<QStringList> DBusMenuExporter::qtShortcut(const KeyEquivalent& key) {
    if (!keysymName(key.key)) return {};
    QStringList combination;
    if (key.command) combination << QStringLiteral("Control");
    combination << QString::fromStdString(key.key).toUpper();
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
        result.insert(QStringLiteral("icon-data"), encodePng(iconPainter(*item.image)));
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
    if (item.checked && item.image && checkedIconPainter_) node.iconWithCheck = encodePng(checkedIconPainter_(*item.image));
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
                                      DBusMenuItemPropertiesList& updated, DBusMenuItemRemovedList& removed,
                                      bool& hostSpecific) const {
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
        if (was.iconWithCheck != is.iconWithCheck) hostSpecific = true;
        collectChanges(was.children, is.children, updated, removed, hostSpecific);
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
        bool hostSpecific = false;
        collectChanges(nodes_, nodes, updated, removed, hostSpecific);
        nodes_ = std::move(nodes);
        if (hostSpecific) {
            // Each host reads the layout again, in its own form; the items keep their ids.
            ++revision_;
            if (connection_) Q_EMIT adaptor_->LayoutUpdated(revision_, 0);
        } else if (connection_ && (!updated.isEmpty() || !removed.isEmpty())) {
            Q_EMIT adaptor_->ItemsPropertiesUpdated(updated, removed);
        }
        return;
    }
    // Fresh ids, so that an event for an item of the old layout finds nothing.
    number(nodes);
    nodes_ = std::move(nodes);
    ++revision_;
    if (connection_) Q_EMIT adaptor_->LayoutUpdated(revision_, 0);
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

QVariantMap DBusMenuExporter::propertiesFor(const Node& node, HostKind host) const {
    QVariantMap result = node.properties;
    // Not kept apart in the diffing: an item keeps its key equivalent.
    if (host.qtKeys && result.contains(QStringLiteral("shortcut")))
        result.insert(QStringLiteral("shortcut"), QVariant::fromValue(qtShortcut(*node.item.keyEquivalent)));
    // The toggle stays: it is what the host tells the accessibility bus.
    if (host.checkInIcon && !node.iconWithCheck.isEmpty()) result.insert(QStringLiteral("icon-data"), node.iconWithCheck);
    return result;
}

DBusMenuExporter::HostKind DBusMenuExporter::askingHost() {
    const QString busName = message().service();
    const auto known = knownHosts_.constFind(busName);
    if (known != knownHosts_.constEnd()) return *known;
    // A bus name is never reused; a peer that keeps connecting anew only refills the list.
    if (knownHosts_.size() >= 64) knownHosts_.clear();
    const HostKind kind = hostKinds_ ? hostKinds_(busName) : hostKindOf(connection(), busName);
    knownHosts_.insert(busName, kind);
    return kind;
}

DBusMenuLayout DBusMenuExporter::layoutOf(const Node* node, int depth, const QStringList& names, HostKind host) const {
    DBusMenuLayout result;
    result.id = node ? node->id : 0;
    result.properties = filtered(node ? propertiesFor(*node, host) : rootProperties(), names);
    if (depth == 0) return result;
    for (const Node& child : node ? node->children : nodes_)
        result.children.append(layoutOf(&child, depth < 0 ? depth : depth - 1, names, host));
    return result;
}

DBusMenuLayout DBusMenuExporter::layout() const { return layoutOf(nullptr, -1, {}, {}); }

void DBusMenuExporter::askedToShow(Asked asked) {
    if (!settingAfreshWanted()) {
        answerFirst(*this, asked.group ? QVariantList{QVariant::fromValue(QList<int>{}),
                                                          QVariant::fromValue(asked.unknownIds)}
                                           : QVariantList{false});
        return;
    }
    setDelayedReply(true);
    asked_.push_back(std::move(asked));
    // One that asks while the menu is being set afresh can only be asking from inside a window
    // that the setting afresh shows: it is answered as the others were.
    if (settingAfresh_) answerAsked(true);
    else setAfreshSoon();
}

void DBusMenuExporter::setAfreshSoon() {
    if (settingAfreshWanted() && !settingAfresh_ && !setAfresh_.isActive()) setAfresh_.start();
}

void DBusMenuExporter::setAfresh() {
    settingAfresh_ = true;
    const unsigned before = revision_;
    answerDuringModal_.start();
    Q_EMIT aboutToShow();
    answerDuringModal_.stop();
    settingAfresh_ = false;
    answerAsked(revision_ != before);
}

void DBusMenuExporter::answerAsked(bool layoutChanged) {
    for (const Asked& asked : std::exchange(asked_, {})) {
        const QVariantList values =
            asked.group ? QVariantList{QVariant::fromValue(layoutChanged ? QList<int>{0} : QList<int>{}),
                                       QVariant::fromValue(asked.unknownIds)}
                        : QVariantList{layoutChanged};
        if (connection_) connection_->send(asked.message.createReply(values));
    }
}

void DBusMenuExporter::event(int id, const QString& eventId) {
    if (eventId == QLatin1String("opened") && id == 0) {
        // Hosts that do not ask with AboutToShow say so here; the menu is set afresh once.
        if (!std::exchange(openedByAboutToShow_, false)) setAfreshSoon();
        return;
    }
    if (eventId == QLatin1String("closed") && id == 0) {
        openedByAboutToShow_ = false;
        return;
    }
    if (eventId != QLatin1String("clicked")) return;
    const Node* node = find(id);
    if (!node || !node->item.enabled || node->item.action == MenuAction::none) return;
    // A copy: the handler may set the items again.
    const MenuItem item = node->item;
    // The host passes no keyboard state, so the X server is asked now, while the click is fresh.
    Q_EMIT chosen(item, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayout& layout) {
    const Node* node = parentId == 0 ? nullptr : find(parentId);
    if (parentId != 0 && !node) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no item %1").arg(parentId));
        return 0;
    }
    layout = layoutOf(node, recursionDepth, propertyNames, askingHost());
    return revision_;
}

DBusMenuItemPropertiesList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                                const QStringList& propertyNames) {
    const HostKind host = askingHost();
    DBusMenuItemPropertiesList result;
    for (int id : ids) {
        if (id == 0) result.append({0, filtered(rootProperties(), propertyNames)});
        else if (const Node* node = find(id)) result.append({id, filtered(propertiesFor(*node, host), propertyNames)});
    }
    return result;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    const Node* node = find(id);
    const QVariantMap properties = id == 0 ? rootProperties() : node ? propertiesFor(*node, askingHost()) : QVariantMap{};
    if (!properties.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property ") + name);
        return {};
    }
    return QDBusVariant(properties.value(name));
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // Answered first: the item's action may open a modal window.
    answerFirst(*this);
    event(id, eventId);
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events) {
    QList<int> unknown;
    std::vector<const DBusMenuEvent*> toHandle;
    for (const DBusMenuEvent& event : events) {
        if (known(event.id)) toHandle.push_back(&event);
        else unknown << event.id;
    }
    answerFirst(*this, {QVariant::fromValue(unknown)});
    for (const DBusMenuEvent* event : toHandle) this->event(event->id, event->eventId);
    return unknown;
}

bool DBusMenuExporter::AboutToShow(int id) {
    // Only the whole menu is set afresh; a submenu is part of it.
    if (id != 0) return false;
    openedByAboutToShow_ = true;
    askedToShow({message(), false, {}});
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    Asked asked{message(), true, {}};
    for (int id : ids)
        if (!known(id)) asked.unknownIds << id;
    idErrors = asked.unknownIds;
    if (!ids.contains(0)) return {};
    openedByAboutToShow_ = true;
    askedToShow(std::move(asked));
    return {};
}

}  // namespace qv
