#pragma once

#include <QImage>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

#include "platform/Menu.h"
#include "linux/dbus/DBusMenuTypes.h"

namespace qv {

// A menu of item descriptions, exported over com.canonical.dbusmenu so that a panel
// draws it itself (the StatusNotifierItem path).
//
// A host keeps the layout it has read and, once the menu is open, does not resize it
// for new items. So when the items are set again with the same shape (the same kinds
// of items, in the same places, with the same submenus) they keep their ids and only
// the changed properties go out; only a changed shape brings a new layout revision.
class DBusMenuExporter : public QDBusVirtualObject {
public:
    static constexpr const char* interfaceName = "com.canonical.dbusmenu";

    explicit DBusMenuExporter(QObject* parent = nullptr);

    // Serves the menu at `path`; false when the path is taken.
    bool exportOn(QDBusConnection connection, const QString& path);
    void unexport();

    void setItems(const std::vector<MenuItem>& items);
    // Draws an item's image for the host; an item's image is left out while none is set.
    // The painting lives with the widgets, so the exporter needs only Qt's image type.
    using IconPainter = std::function<QImage(const ImageDescription&)>;
    void setIconPainter(IconPainter painter) { iconPainter_ = std::move(painter); }

    // Called when the host is about to show the menu, so that it can be set afresh.
    void setAboutToShow(std::function<void()> handler) { aboutToShow_ = std::move(handler); }
    // Called when an enabled item with an action is chosen in the host's menu; `alongside`
    // when Shift is held as the host reports the click.
    void setChosen(std::function<void(const MenuItem&, bool alongside)> handler) { chosen_ = std::move(handler); }

    unsigned revision() const { return revision_; }
    DBusMenuLayout layout() const;

    // The exported properties of one item; properties at their default are left out.
    static QVariantMap properties(const MenuItem& item, const IconPainter& iconPainter);
    // A key equivalent as dbusmenu's shortcut: modifier names, then the key's X keysym name.
    static QList<QStringList> shortcut(const KeyEquivalent& key);
    // The label as dbusmenu shows it: '_' marks a mnemonic there, so one in a name is doubled.
    static QString label(const std::string& title);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Node {
        int id = 0;
        MenuItem item;  // without its submenu: the children hold that
        QVariantMap properties;
        std::vector<Node> children;
    };

    Node build(const MenuItem& item);
    static QString shape(const std::vector<Node>& nodes);
    void number(std::vector<Node>& nodes);
    void collectChanges(const std::vector<Node>& before, const std::vector<Node>& after,
                        DBusMenuItemPropertiesList& updated, DBusMenuItemRemovedList& removed) const;
    const Node* find(int id) const;
    static const Node* find(const std::vector<Node>& nodes, int id);
    DBusMenuLayout layoutOf(const Node* node, int depth, const QStringList& names) const;
    QVariantMap rootProperties() const;
    static QVariantMap filtered(const QVariantMap& properties, const QStringList& names);

    bool aboutToShow(int id);
    void event(int id, const QString& eventId);
    void emitSignal(const QString& name, const QVariantList& arguments);

    std::optional<QDBusConnection> connection_;
    QString path_;
    std::vector<Node> nodes_;
    unsigned revision_ = 1;
    int nextId_ = 1;
    IconPainter iconPainter_;
    bool openedByAboutToShow_ = false;
    std::function<void()> aboutToShow_;
    std::function<void(const MenuItem&, bool alongside)> chosen_;
};

}  // namespace qv
