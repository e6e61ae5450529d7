#include "ui/QtStatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>

#include "core/menubar/MenuBarIcon.h"
#include "ui/ImagePainter.h"
#include "ui/QtAlertPresenter.h"
#include "ui/QtAppearance.h"
#include "ui/QtApplication.h"
#include "ui/TrayImage.h"

namespace qv {

QtStatusItem::QtStatusItem(QtApplication& application, QtAlertPresenter& alerts, QObject* parent)
    : QtStatusItem(application, alerts, Options{}, parent) {}

QtStatusItem::QtStatusItem(QtApplication& application, QtAlertPresenter& alerts, Options options,
                           QObject* parent)
    : QObject(parent),
      application_(application),
      alerts_(alerts),
      options_(std::move(options)),
      qtMenu_(menu_),
      nextRetry_(options_.firstRetry) {
    menu_.setAccessibleName(QStringLiteral("quillvesper"));
    menu_.installEventFilter(this);
    connect(&menu_, &QMenu::aboutToShow, this, [this] {
        qtMenu_.setTemplateColor(iconColor());
        if (menuNeedsUpdate_) menuNeedsUpdate_();
    });
    qtMenu_.setActionHandler([this](const MenuItem& item, Qt::KeyboardModifiers modifiers) {
        application_.noteEventModifiers(modifiers);
        if (actionHandler_) actionHandler_(item);
    });
    connect(&tray_, &QSystemTrayIcon::activated, this, &QtStatusItem::activated);

    // Something to show until the controller sets the image.
    image_ = MenuBarIcon::image();
    refreshImage();

    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &QtStatusItem::lookForTray);
    lookForTray();
}

QtStatusItem::~QtStatusItem() { tray_.hide(); }

void QtStatusItem::lookForTray() {
    if (options_.trayAvailable()) {
        tray_.show();
        return;
    }
    if (!toldNoTray_) {
        toldNoTray_ = true;
        // Not from inside construction: the event loop shows it, and it blocks nothing.
        QTimer::singleShot(0, this, [this] { alerts_.beginSheet(noTrayAlert(), nullptr, {}); });
    }
    retry_.start(nextRetry_);
    nextRetry_ = std::min(nextRetry_ * 2, options_.longestRetry);
}

AlertDescription QtStatusItem::noTrayAlert() {
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "quillvesper can't show its icon";
    alert.informativeText =
        "This desktop has no system tray (notification area), so quillvesper's icon and menu have "
        "nowhere to appear. Add a panel with a system tray, or on GNOME turn on the extension "
        "\"AppIndicator and KStatusNotifierItem Support\". quillvesper keeps running and shows its "
        "icon as soon as a tray is there.";
    alert.buttons = {"OK"};
    return alert;
}

QColor QtStatusItem::iconColor() const {
    return ImagePainter::templateColor(QtAppearance::isDark(QGuiApplication::palette()));
}

void QtStatusItem::setImage(const ImageDescription& image) {
    image_ = image;
    refreshImage();
}

void QtStatusItem::setTitle(const std::vector<TitleRun>& runs) {
    title_ = runs;
    refreshImage();
    refreshToolTip();
}

void QtStatusItem::setToolTip(const std::optional<std::string>& toolTip) {
    toolTip_ = toolTip;
    refreshToolTip();
}

void QtStatusItem::refreshImage() {
    if (!image_) return;
    const QColor color = iconColor();
    tray_.setIcon(TrayImage::icon(*image_, TrayImage::dotColors(title_, color), color));
}

void QtStatusItem::refreshToolTip() {
    // The name beside the icon cannot be shown in a tray, so the tooltip carries it.
    const QString text = toolTip_ ? QString::fromStdString(*toolTip_) : TrayImage::text(title_);
    tray_.setToolTip(text);
}

void QtStatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
    // Qt reports a press that follows the application's previous press within the
    // double-click interval only as a double click, never as a press. That previous
    // press may have been anywhere: on an alert's button, on a menu item, on the icon
    // just before Escape. To the person it is simply the next click on the icon.
    case QSystemTrayIcon::DoubleClick:
        toggleMenu(QCursor::pos());
        break;
    default:
        break;
    }
}

void QtStatusItem::openMenu(const QPoint& position) {
    if (menu_.isVisible()) return;
    menu_.popup(position);
}

void QtStatusItem::toggleMenu(const QPoint& position) {
    // The icon sees the press itself only when the open menu holds no grab.
    if (menu_.isVisible()) {
        menu_.hide();
        return;
    }
    openMenu(position);
}

bool QtStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // While the menu is open it has the pointer, so a press on the icon reaches the
    // menu and closes it. Qt would then hand the press on to the icon, which would
    // open the menu again at once: a click on the icon while the menu is open
    // closes it and nothing more.
    if (watched == &menu_ && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!menu_.geometry().contains(at) && tray_.geometry().contains(at))
            menu_.setAttribute(Qt::WA_NoMouseReplay);
    }
    return false;
}

}  // namespace qv
