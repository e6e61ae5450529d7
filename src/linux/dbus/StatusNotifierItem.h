#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QObject>
#include <QList>
#include <QPoint>
#include <QString>


#include "linux/dbus/DBusMenuExporter.h"

// Generated from the interface file; calls the methods below.
class StatusNotifierItemAdaptor;

namespace qv {

// The agent's icon as an org.kde.StatusNotifierItem, for panels that show tray icons over
// D-Bus (Plasma, Xfce, LXQt, Cinnamon, waybar, GNOME with its AppIndicator extension).
//
// The item says it is only a menu, and exports that menu over dbusmenu, so the panel
// draws the agent's menu on either button. A host that asks the item itself to act
// (Activate, ContextMenu, SecondaryActivate) gets the same menu from `activated`.
// The item registers with the watcher, and again whenever a watcher appears (a panel
// that starts or restarts later).
class CheckedStatusNotifierItemAdaptor;

class StatusNotifierItem : public QObject, public QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";

    explicit StatusNotifierItem(QDBusConnection connection, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Exports the item and its menu under a bus name of its own and registers with the
    // watcher; false when the bus refused any of it.
    bool start();

    DBusMenuExporter& menu() { return menu_; }
    QString serviceName() const { return serviceName_; }

    // The icon, one image per size the panel may pick from.
    void setImages(const QList<QImage>& images);
    // Plain text, shown under the program's name.
    void setToolTip(const QString& text);
    // The item's icon as it is exported: ARGB32 in network byte order.
    static SniPixmap pixmap(const QImage& image);

Q_SIGNALS:
    // A host asked the item to act, at the pointer position it gives (or (0, 0) when it gives none).
    void activated(const QPoint& at);

private:
    // The methods of the interface, called by its adaptor with arguments of their types.
    friend class ::StatusNotifierItemAdaptor;
    void Activate(int x, int y) { activate(x, y); }
    void SecondaryActivate(int x, int y) { activate(x, y); }
    void ContextMenu(int x, int y) { activate(x, y); }
    void Scroll(int, const QString&) {}
    void ProvideXdgActivationToken(const QString&) {}

    void activate(int x, int y);
    void registerWithWatcher();
    // The interface's properties, as the adaptor reads them.
    void publishProperties();

    CheckedStatusNotifierItemAdaptor* adaptor_;
    QDBusConnection connection_;
    QString serviceName_;
    DBusMenuExporter menu_;
    QDBusServiceWatcher watcher_;
    bool started_ = false;
    SniPixmapList images_;
    QString toolTip_;
};

}  // namespace qv
