#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QImage>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

#include "platform/Menu.h"
#include "linux/dbus/DBusMenuTypes.h"

// Generated from the interface file; calls the methods below.
class DBusMenuAdaptor;

namespace qv {

class CheckedDBusMenuAdaptor;

// A menu of item descriptions, exported over com.canonical.dbusmenu so that a panel
// draws it itself (the StatusNotifierItem path).
//
// A host keeps the layout it has read and, once the menu is open, does not resize it
// for new items. So when the items are set again with the same shape (the same kinds
// of items, in the same places, with the same submenus) they keep their ids and only
// the changed properties go out; only a changed shape brings a new layout revision.
//
// A host asks before it shows the menu (AboutToShow, or an "opened" event), and the menu is
// then set afresh. However many ask meanwhile, one setting afresh answers all who asked
// before it began; none of them waits on a window the setting afresh may show.
class DBusMenuExporter : public QObject, public QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* interfaceName = "com.canonical.dbusmenu";

    explicit DBusMenuExporter(QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // Serves the menu at `path`; false when the path is taken.
    bool exportOn(QDBusConnection connection, const QString& path);
    void unexport();

    void setItems(const std::vector<MenuItem>& items);
    // Draws an item's image for the host; an item's image is left out while none is set.
    // The painting lives with the widgets, so the exporter needs only Qt's image type.
    using IconPainter = std::function<QImage(const ImageDescription&)>;
    void setIconPainter(IconPainter painter) { iconPainter_ = std::move(painter); }
    // Draws a checked item's image with its check mark in it, for the hosts whose menus draw a
    // checked item's icon in place of the check mark; those get the plain image while none is set.
    void setCheckedIconPainter(IconPainter painter) { checkedIconPainter_ = std::move(painter); }

    unsigned revision() const { return revision_; }
    DBusMenuLayout layout() const;

    // The exported properties of one item; properties at their default are left out.
    static QVariantMap properties(const MenuItem& item, const IconPainter& iconPainter);
    // A key equivalent as dbusmenu's shortcut: modifier names, then the key's X keysym name,
    // as hosts built on GTK read it.
    static QList<QStringList> shortcut(const KeyEquivalent& key);
    // The same as hosts built on Qt read it: the key as Qt writes it (",", not "comma"), which
    // they pass to QKeySequence.
    static QList<QStringList> qtShortcut(const KeyEquivalent& key);
    // How a host reads and draws the menu, where hosts differ.
    struct HostKind {
        bool qtKeys = false;       // it passes the shortcut to QKeySequence (built on Qt)
        bool checkInIcon = false;  // it draws a checked item's icon in place of the check mark
    };
    // Says what kind the host on a connection (its bus name) is. Unset, the host's process is
    // asked whether it runs Qt's widgets, and with which style.
    using HostKinds = std::function<HostKind(const QString& busName)>;
    void setHostKinds(HostKinds kinds) {
        hostKinds_ = std::move(kinds);
        knownHosts_.clear();
    }
    // The label as dbusmenu shows it: '_' marks a mnemonic there, so one in a name is doubled.
    static QString label(const std::string& title);

Q_SIGNALS:
    // A host is about to show the menu, so that it can be set afresh; once for every host that
    // asked while the last one was pending. While nothing is connected, hosts are told at once
    // that the menu stays as it is.
    void aboutToShow();
    // An enabled item with an action was chosen in the host's menu; `alongside` when Shift is
    // held as the host reports the click.
    void chosen(const MenuItem& item, bool alongside);

private:
    // The methods of the interface, called by its adaptor with arguments of their types.
    friend class ::DBusMenuAdaptor;
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayout& layout);
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

    struct Node {
        int id = 0;
        MenuItem item;  // without its submenu: the children hold that
        QVariantMap properties;
        // The checked item's image with its check mark in it, as PNG (see HostKind::checkInIcon).
        QByteArray iconWithCheck;
        std::vector<Node> children;
    };

    Node build(const MenuItem& item);
    static QString shape(const std::vector<Node>& nodes);
    void number(std::vector<Node>& nodes);
    // The properties that changed, item by item; `hostSpecific` is set when one that changed
    // is read differently by some hosts, so that a signal cannot carry it to all.
    void collectChanges(const std::vector<Node>& before, const std::vector<Node>& after,
                        DBusMenuItemPropertiesList& updated, DBusMenuItemRemovedList& removed,
                        bool& hostSpecific) const;
    const Node* find(int id) const;
    static const Node* find(const std::vector<Node>& nodes, int id);
    DBusMenuLayout layoutOf(const Node* node, int depth, const QStringList& names, HostKind host) const;
    // An item's properties as the host that asks reads them.
    QVariantMap propertiesFor(const Node& node, HostKind host) const;
    HostKind askingHost();
    QVariantMap rootProperties() const;
    static QVariantMap filtered(const QVariantMap& properties, const QStringList& names);

    // A host that asked whether to read the layout again, answered once the menu is set afresh.
    struct Asked {
        QDBusMessage message;
        bool group = false;      // AboutToShowGroup rather than AboutToShow
        QList<int> unknownIds;   // a group's ids that name no item
    };
    void askedToShow(Asked asked);
    void setAfreshSoon();
    void setAfresh();
    void answerAsked(bool layoutChanged);
    void event(int id, const QString& eventId);
    bool known(int id) const { return id == 0 || find(id); }
    bool settingAfreshWanted() const {
        return isSignalConnected(QMetaMethod::fromSignal(&DBusMenuExporter::aboutToShow));
    }

    CheckedDBusMenuAdaptor* adaptor_;
    std::optional<QDBusConnection> connection_;
    QString path_;
    std::vector<Node> nodes_;
    unsigned revision_ = 1;
    int nextId_ = 1;
    IconPainter iconPainter_;
    IconPainter checkedIconPainter_;
    bool openedByAboutToShow_ = false;
    std::vector<Asked> asked_;
    QTimer setAfresh_;          // at most one setting afresh pending
    bool settingAfresh_ = false;
    // Fires only inside an event loop that the setting afresh runs (a modal window): then the
    // hosts get their answer at once rather than when the window is closed.
    QTimer answerDuringModal_;
    HostKinds hostKinds_;
    QHash<QString, HostKind> knownHosts_;  // by bus name, as asked
};

}  // namespace qv
