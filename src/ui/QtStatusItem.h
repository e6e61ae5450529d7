#pragma once

#include <QMenu>
#include <QObject>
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
#include "ui/QtMenu.h"

namespace qv {

class QtAlertPresenter;
class QtApplication;

// The status item as a tray icon. A click of either mouse button opens the menu,
// rebuilt just before it shows, and a click on the icon while the menu is open
// closes it.
//
// The tray gives a square slot and no room for text beside it, so the title's
// coloured dots are drawn into the tray image under the icon, and when the title
// names the one running profile but no tooltip is set, the tooltip carries the
// name. The title and tooltip as set are kept unchanged.
//
// A desktop may have no tray yet (a panel started after the agent) or none at all.
// Then the item waits for one, looking again with growing pauses, and tells the
// user once why nothing shows.
class QtStatusItem : public QObject, public StatusItem {
public:
    struct Options {
        // Whether a tray is there to show the icon in.
        std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds longestRetry{30000};
    };

    QtStatusItem(QtApplication& application, QtAlertPresenter& alerts, Options options,
                 QObject* parent = nullptr);
    QtStatusItem(QtApplication& application, QtAlertPresenter& alerts, QObject* parent = nullptr);
    ~QtStatusItem() override;

    bool hasButton() const override { return true; }
    void setImage(const ImageDescription& image) override;
    void setTitle(const std::vector<TitleRun>& runs) override;
    void setToolTip(const std::optional<std::string>& toolTip) override;
    Menu& menu() override { return qtMenu_; }
    void setMenuNeedsUpdate(std::function<void()> handler) override { menuNeedsUpdate_ = std::move(handler); }
    void setActionHandler(std::function<void(const MenuItem&)> handler) override {
        actionHandler_ = std::move(handler);
    }

    // Opens the menu at the point (global coordinates), as a click on the icon does.
    void openMenu(const QPoint& position);
    // What a click on the icon does: opens the menu, or closes it when it is open.
    void toggleMenu(const QPoint& position);

    const std::vector<TitleRun>& title() const { return title_; }
    const std::optional<std::string>& toolTip() const { return toolTip_; }
    QSystemTrayIcon& trayIcon() { return tray_; }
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
    void activated(QSystemTrayIcon::ActivationReason reason);

    QtApplication& application_;
    QtAlertPresenter& alerts_;
    Options options_;
    QMenu menu_;
    QtMenu qtMenu_;
    QSystemTrayIcon tray_;
    QTimer retry_;
    std::chrono::milliseconds nextRetry_;
    bool toldNoTray_ = false;

    std::optional<ImageDescription> image_;
    std::vector<TitleRun> title_;
    std::optional<std::string> toolTip_;
    std::function<void()> menuNeedsUpdate_;
    std::function<void(const MenuItem&)> actionHandler_;
};

}  // namespace qv
