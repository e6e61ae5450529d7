#pragma once

#include <QMenu>
#include <QObject>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Alert.h"
#include "platform/StatusItem.h"
#include "ui/tray/QtMenu.h"
#include "ui/tray/RecordedMenu.h"
#include "linux/dbus/StatusNotifierItem.h"
#include "linux/dbus/TrayHosts.h"

namespace qv {

class QtAlertPresenter;

// The status item as a tray icon. A click of either mouse button opens the menu,
// rebuilt just before it shows, and a click on the icon while the menu is open
// closes it.
//
// Two kinds of tray: an XEmbed tray manager, where a QSystemTrayIcon shows the icon and
// the agent's own QMenu; and a panel that shows StatusNotifierItems over D-Bus, where
// the item and its menu are exported and the panel draws that menu itself. The D-Bus
// item is preferred and taken over to as soon as such a panel is there. Qt's own D-Bus
// tray is never used: it settles its choice once per process and exports the menu in a
// form hosts draw badly. The exported menu is kept current as live state changes, so
// that opening it changes properties only, which hosts show without resizing.
//
// The tray gives a square slot and no room for text beside it, so the title's
// coloured dots are drawn into the tray image under the icon, and when the title
// names the one running profile but no tooltip is set, the tooltip carries the
// name. The title and tooltip as set are kept unchanged.
//
// A desktop may have no tray yet (a panel started after the agent) or none at all.
// Then the item waits for one, told by the tray itself when it comes and looking
// again with growing pauses besides, and tells the user once why nothing shows.
class QtStatusItem : public QObject, public StatusItem {
public:
    struct Options {
        // Whether an XEmbed tray is there; unset: ask the X server.
        std::function<bool()> trayAvailable;
        // Whether a StatusNotifierItem host is there; unset: ask the session bus.
        std::function<bool()> statusNotifierHost;
        // Whether the X server can say which keys are held while the panel's menu has the
        // pointer; unset: on an X11 session, not under a Wayland compositor, which keeps
        // the keyboard from XWayland while its own panel has it.
        std::function<bool()> keyboardStateReadable;
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds longestRetry{30000};
    };

    QtStatusItem(QtAlertPresenter& alerts, Options options, QObject* parent = nullptr);
    explicit QtStatusItem(QtAlertPresenter& alerts, QObject* parent = nullptr);
    ~QtStatusItem() override;

    bool hasButton() const override { return true; }
    // Our own menu sees the keys of the click that chooses; a panel's menu passes them on
    // only as far as the X server knows them.
    bool menuReportsModifiers() const override { return !sni_ || options_.keyboardStateReadable(); }
    void setImage(const ImageDescription& image) override;
    void setTitle(const std::vector<TitleRun>& runs) override;
    void setToolTip(const std::optional<std::string>& toolTip) override;
    Menu& menu() override { return recorded_; }
    void setMenuNeedsUpdate(std::function<void()> handler) override;
    void setActionHandler(std::function<void(const MenuItem&, bool alongside)> handler) override {
        actionHandler_ = std::move(handler);
    }

    // Opens the menu at the point (global coordinates), as a click on the icon does.
    void openMenu(const QPoint& position);
    // What a click on the icon does: opens the menu, or closes it when it is open.
    void toggleMenu(const QPoint& position);
    // The same when a tray host asks the item for its menu at a point: the menu opens beside
    // the panel, never over the icon, so the next click on the icon only closes it.
    void toggleMenuBesidePanel(const QPoint& at);

    const std::vector<TitleRun>& title() const { return title_; }
    const std::optional<std::string>& toolTip() const { return toolTip_; }
    // The XEmbed icon, or null while the D-Bus item (or no tray) is in use.
    QSystemTrayIcon* trayIcon() { return tray_.get(); }
    // The D-Bus item, or null while the XEmbed icon (or no tray) is in use.
    StatusNotifierItem* statusNotifierItem() { return sni_.get(); }
    QMenu& qmenu() { return menu_; }
    // The colour the icon takes: light on a dark panel, dark on a light one.
    QColor iconColor() const;

    // What the user is told when there is no tray.
    static AlertDescription noTrayAlert();
    // Whether it still looks for a tray from time to time.
    bool isWaitingForTray() const { return retry_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshImage();
    void refreshToolTip();
    void lookForTray();
    void useTrayIcon();
    void useStatusNotifierItem();
    void rebuildMenu();
    void menuMayHaveChanged();
    void chosenInPanel(const MenuItem& item, bool alongside);
    void activated(QSystemTrayIcon::ActivationReason reason);

    QtAlertPresenter& alerts_;
    Options options_;
    QMenu menu_;
    QtMenu qtMenu_;
    RecordedMenu recorded_;
    TrayHosts hosts_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<StatusNotifierItem> sni_;
    QTimer retry_;
    QTimer refreshMenu_;  // brings the exported menu up to date after a change
    bool rebuilding_ = false;
    bool waitForBus_ = false;
    std::chrono::milliseconds nextRetry_;
    bool toldNoTray_ = false;
    // Where a click asked for the menu before its contents could be made.
    std::optional<QPoint> pendingOpening_;

    std::optional<ImageDescription> image_;
    std::vector<TitleRun> title_;
    // The palette the icon was last drawn with for the title.
    std::optional<QPalette> titleDrawnWith_;
    std::optional<std::string> toolTip_;
    std::function<void()> menuNeedsUpdate_;
    std::function<void(const MenuItem&, bool alongside)> actionHandler_;
};

}  // namespace qv
