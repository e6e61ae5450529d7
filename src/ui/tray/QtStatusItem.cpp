#include "ui/tray/QtStatusItem.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <utility>

#include "core/menubar/MenuBarIcon.h"
#include "core/menubar/MenuPlacement.h"
#include "ui/common/ImagePainter.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/common/QtAppearance.h"
#include "ui/common/UiLog.h"
#include "ui/tray/CheckedMenuIcon.h"
#include "ui/tray/TrayImage.h"

namespace qv {

namespace {

// Shows the icon, its window made without the application's window icon. That window sits
// inside the tray, where no window manager or task bar shows an icon of it; made with the
// application's icon, it would have that looked up in the icon theme, drawn at every size
// and sent to the X server, all before the tray icon appears. (The filter that gives
// unframed windows an empty icon sees it only once it has been made.)
void showWithoutApplicationIcon(QSystemTrayIcon& tray) {
    const QIcon applicationIcon = QApplication::windowIcon();
    if (applicationIcon.isNull()) {
        tray.show();
        return;
    }
    QApplication::setWindowIcon(QIcon());
    tray.show();
    QApplication::setWindowIcon(applicationIcon);
}

// The tray hears of the icon now, not when the event loop next runs, which at start-up is
// once the rest of the agent has been set up.
void sendToTrayNow() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) xcb_flush(x11->connection());
}

}  // namespace

QtStatusItem::QtStatusItem(QtAlertPresenter& alerts, QObject* parent) : QtStatusItem(alerts, Options{}, parent) {}

QtStatusItem::QtStatusItem(QtAlertPresenter& alerts, Options options, QObject* parent)
    : QObject(parent),
      alerts_(alerts),
      options_(std::move(options)),
      qtMenu_(menu_),
      recorded_(qtMenu_),
      hosts_(QDBusConnection::sessionBus()),
      nextRetry_(options_.firstRetry) {
    if (!options_.trayAvailable) options_.trayAvailable = [this] { return hosts_.xembedTray(); };
    if (!options_.keyboardStateReadable)
        options_.keyboardStateReadable = [] {
            return QGuiApplication::platformName() == QLatin1String("xcb") &&
                   qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                   qgetenv("XDG_SESSION_TYPE") != QByteArrayLiteral("wayland");
        };
    if (!options_.statusNotifierHost) {
        options_.statusNotifierHost = [this] { return hosts_.statusNotifierHost(); };
        waitForBus_ = true;
    }
    menu_.setAccessibleName(QStringLiteral("quillvesper"));
    menu_.installEventFilter(this);
    connect(&menu_, &QMenu::aboutToShow, this, &QtStatusItem::rebuildMenu);
    connect(&qtMenu_, &QtMenu::chosen, this, [this](const MenuItem& item, Qt::KeyboardModifiers modifiers) {
        if (actionHandler_) actionHandler_(item, modifiers.testFlag(Qt::ShiftModifier));
    });

    // Something to show until the controller sets the image.
    image_ = MenuBarIcon::image();

    refreshMenu_.setSingleShot(true);
    refreshMenu_.setInterval(0);
    connect(&refreshMenu_, &QTimer::timeout, this, &QtStatusItem::rebuildMenu);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &QtStatusItem::lookForTray);
    // The bus's first answer is waited for here: the icon is placed before the rest of the
    // agent's start-up, not after it.
    if (waitForBus_) hosts_.awaitFirstAnswer();
    connect(&hosts_, &TrayHosts::changed, this, &QtStatusItem::lookForTray);
    lookForTray();
}

QtStatusItem::~QtStatusItem() {
    if (tray_) tray_->hide();
}

void QtStatusItem::lookForTray() {
    // Where the icon goes depends on the bus's first answer, which comes in a moment.
    if (waitForBus_ && !hosts_.settled()) return;
    retry_.stop();
    if (options_.statusNotifierHost()) {
        useStatusNotifierItem();
        return;
    }
    // A registered item comes back by itself with its panel; while there is no other
    // tray it waits for that.
    if (sni_ && !options_.trayAvailable()) return;
    if (options_.trayAvailable()) {
        useTrayIcon();
        return;
    }
    // An icon once shown finds a later tray by itself.
    if (tray_) return;
    qCInfo(uiLog, "no system tray yet; looking again in %lld ms", static_cast<long long>(nextRetry_.count()));
    if (!toldNoTray_) {
        toldNoTray_ = true;
        // Not from inside construction: the event loop shows it, and it blocks nothing.
        QTimer::singleShot(0, this, [this] { alerts_.beginSheet(noTrayAlert(), nullptr, {}); });
    }
    retry_.start(nextRetry_);
    nextRetry_ = std::min(nextRetry_ * 2, options_.longestRetry);
}

void QtStatusItem::useTrayIcon() {
    sni_.reset();
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        connect(tray_.get(), &QSystemTrayIcon::activated, this, &QtStatusItem::activated);
        refreshToolTip();
    }
    // A tray that announced itself (again) may bring other colours.
    refreshImage();
    showWithoutApplicationIcon(*tray_);
    sendToTrayNow();
}

void QtStatusItem::useStatusNotifierItem() {
    if (sni_) return;
    auto item = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus());
    connect(item.get(), &StatusNotifierItem::activated, this,
            [this](const QPoint& at) { toggleMenuBesidePanel(at.isNull() ? QCursor::pos() : at); });
    // A host about to show its own drawing of the menu: the agent's own one, which the host
    // asked for earlier, closes, so that one menu shows at a time. A click that reaches only
    // the host (on a Wayland panel) could not close it otherwise.
    connect(&item->menu(), &DBusMenuExporter::aboutToShow, this, [this] {
        menu_.hide();
        rebuildMenu();
    });
    connect(&item->menu(), &DBusMenuExporter::chosen, this, &QtStatusItem::chosenInPanel);
    if (!item->start()) return;
    if (tray_) {
        menu_.hide();
        tray_->hide();
        tray_.reset();
    }
    sni_ = std::move(item);
    refreshImage();
    refreshToolTip();
    menuMayHaveChanged();
}

void QtStatusItem::setMenuNeedsUpdate(std::function<void()> handler) {
    menuNeedsUpdate_ = std::move(handler);
    menuMayHaveChanged();
    if (menuNeedsUpdate_ && pendingOpening_) openMenu(*std::exchange(pendingOpening_, std::nullopt));
}

void QtStatusItem::rebuildMenu() {
    if (rebuilding_) return;
    refreshMenu_.stop();
    rebuilding_ = true;
    // Menus follow the application's palette, whatever the panel's colour.
    const QColor menuColor = ImagePainter::templateColor(QtAppearance::isDark(QGuiApplication::palette()));
    qtMenu_.setTemplateColor(menuColor);
    if (menuNeedsUpdate_) menuNeedsUpdate_();
    rebuilding_ = false;
    if (sni_) {
        sni_->menu().setIconPainter([menuColor](const ImageDescription& image) {
            return ImagePainter::pixmap(image, 1, menuColor).toImage();
        });
        sni_->menu().setCheckedIconPainter(
            [menuColor](const ImageDescription& image) { return CheckedMenuIcon::image(image, menuColor); });
        sni_->menu().setItems(recorded_.items());
    }
}

void QtStatusItem::menuMayHaveChanged() {
    // Only the exported menu is kept current: a host that opens it shows what it has
    // already, and one that resizes nothing once open must not get new items then.
    if (sni_ && menuNeedsUpdate_ && !rebuilding_) refreshMenu_.start();
}

void QtStatusItem::chosenInPanel(const MenuItem& item, bool alongside) {
    // The action runs after the host has had its answer.
    QTimer::singleShot(0, this, [this, item, alongside] {
        if (actionHandler_) actionHandler_(item, alongside);
    });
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
    // An XEmbed tray may say which colour suits it; otherwise the palette's guess.
    if (tray_)
        if (const std::optional<QColor> foreground = hosts_.xembedForeground()) return *foreground;
    return ImagePainter::templateColor(QtAppearance::isDark(QGuiApplication::palette()));
}

void QtStatusItem::setImage(const ImageDescription& image) {
    image_ = image;
    refreshImage();
}

void QtStatusItem::setTitle(const std::vector<TitleRun>& runs) {
    // Every reconciliation sets the title, most often to what it was: the icon is drawn (and
    // handed to the tray) only when its dots or the palette its colour follows have changed.
    const QPalette palette = QGuiApplication::palette();
    if (runs != title_ || !titleDrawnWith_ || *titleDrawnWith_ != palette) {
        title_ = runs;
        titleDrawnWith_ = palette;
        refreshImage();
        refreshToolTip();
    }
    // The title follows live state: so does the exported menu.
    menuMayHaveChanged();
}

void QtStatusItem::setToolTip(const std::optional<std::string>& toolTip) {
    if (toolTip == toolTip_) return;
    toolTip_ = toolTip;
    refreshToolTip();
}

void QtStatusItem::refreshImage() {
    if (!image_) return;
    const QColor color = iconColor();
    const std::vector<QColor> dots = TrayImage::dotColors(title_, color);
    if (tray_) tray_->setIcon(TrayImage::icon(*image_, dots, color));
    if (sni_) {
        // A panel that draws D-Bus items says nothing of its colour, and most are dark: a light
        // icon, with a dark rim that keeps it readable on a light panel too.
        const QColor light = ImagePainter::templateColor(true);
        const QColor rim = ImagePainter::templateColor(false);
        const std::vector<QColor> onPanel = TrayImage::dotColors(title_, light);
        QList<QImage> images;
        for (int edge : TrayImage::edges)
            images.append(TrayImage::composeWithHalo(*image_, onPanel, edge, light, rim));
        sni_->setImages(images);
    }
}

void QtStatusItem::refreshToolTip() {
    // The name beside the icon cannot be shown in a tray, so the tooltip carries it.
    const QString text = toolTip_ ? QString::fromStdString(*toolTip_) : TrayImage::text(title_);
    if (tray_) tray_->setToolTip(text);
    if (sni_) sni_->setToolTip(text);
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
    // The icon shows before the agent has finished starting: a click that comes before the
    // menu's contents can be made opens it once they can, not empty now.
    if (!menuNeedsUpdate_) {
        pendingOpening_ = position;
        return;
    }
    menu_.popup(position);
}

void QtStatusItem::toggleMenu(const QPoint& position) {
    // A second click before the menu could open takes the first one back.
    if (std::exchange(pendingOpening_, std::nullopt)) return;
    // The icon sees the press itself only when the open menu holds no grab.
    if (menu_.isVisible()) {
        menu_.hide();
        return;
    }
    openMenu(position);
}

void QtStatusItem::toggleMenuBesidePanel(const QPoint& at) {
    if (menu_.isVisible()) {
        menu_.hide();
        return;
    }
    // Rebuilt first, so that its size is known before it is placed.
    rebuildMenu();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        openMenu(at);
        return;
    }
    const auto rect = [](const QRect& r) { return Rect{{double(r.x()), double(r.y())}, {double(r.width()), double(r.height())}}; };
    const QSize size = menu_.sizeHint();
    const Point origin = MenuPlacement::besidePanel({double(at.x()), double(at.y())},
                                                    {double(size.width()), double(size.height())},
                                                    rect(screen->geometry()), rect(screen->availableGeometry()));
    openMenu(QPoint(int(origin.x), int(origin.y)));
}

bool QtStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // While the menu is open it has the pointer, so a press on the icon reaches the
    // menu and closes it. Qt would then hand the press on to the icon, which would
    // open the menu again at once: a click on the icon while the menu is open
    // closes it and nothing more.
    if (watched == &menu_ && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!menu_.geometry().contains(at) && tray_ && tray_->geometry().contains(at))
            menu_.setAttribute(Qt::WA_NoMouseReplay);
    }
    return false;
}

}  // namespace qv
