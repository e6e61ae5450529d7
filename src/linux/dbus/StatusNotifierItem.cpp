#include "linux/dbus/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusObjectPath>
#include <QtEndian>

#include <unistd.h>

#include "linux/dbus/CheckedAdaptors.h"
#include "linux/dbus/DBusLog.h"

namespace qv {

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QObject* parent)
    : QObject(parent),
      adaptor_(new CheckedStatusNotifierItemAdaptor(this)),
      connection_(std::move(connection)),
      menu_(this),
      watcher_(QString::fromLatin1(watcherService), connection_, QDBusServiceWatcher::WatchForRegistration) {
    // The types come first, because publishProperties() stores variants of them that the bus must
    // later be able to marshal.
    registerDBusMenuTypes();
    publishProperties();
    // A panel that starts, or starts again, after the item: register with its watcher.
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // Before start() there is no bus name to announce; start() then makes the first
        // registration itself.
        if (started_) registerWithWatcher();
    });
}

StatusNotifierItem::~StatusNotifierItem() {
    // A failed start() has already undone its own steps, so there is nothing to take back. After a
    // successful one the name has to be released here, since the connection is shared and can
    // outlive this object.
    if (!started_) return;
    menu_.unexport();
    connection_.unregisterObject(QString::fromLatin1(itemPath));
    connection_.unregisterService(serviceName_);
}

bool StatusNotifierItem::start() {
    if (started_) return true;
    if (!connection_.isConnected()) {
        qCInfo(dbusLog, "no tray item: no session bus");
        return false;
    }
    // The conventional name, numbered past any this process already holds.
    const QString base = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(::getpid());
    // Tries the numbers 1 to 99 and stops at the first name the bus grants. If process 4321 is
    // refused number 1 and granted 2, serviceName_ ends in "-4321-2".
    for (int instance = 1; instance < 100 && serviceName_.isEmpty(); ++instance)
        if (connection_.registerService(base + QString::number(instance))) serviceName_ = base + QString::number(instance);
    if (serviceName_.isEmpty()) {
        qCInfo(dbusLog, "no tray item: the session bus refused its name: %s",
               qPrintable(connection_.lastError().message()));
        return false;
    }
    // ExportAdaptors puts only the adaptor's interface on the bus, not this object's own slots.
    // The menu is tried only after the item was exported.
    if (!connection_.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors) ||
        !menu_.exportOn(connection_, QString::fromLatin1(menuPath))) {
        qCInfo(dbusLog, "no tray item: the item or its menu cannot be exported on the session bus");
        connection_.unregisterObject(QString::fromLatin1(itemPath));
        connection_.unregisterService(serviceName_);
        // An empty name is what the loop above starts from, so clearing it lets a later start()
        // try again.
        serviceName_.clear();
        return false;
    }
    // Set only when the name, the item and the menu are all in place, since a host may read them
    // as soon as it hears of the item.
    started_ = true;
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                                                       QString::fromLatin1(watcherService),
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    // Registered by its object path, as libappindicator's items are: the watcher takes the
    // caller's own connection for it. Given the well-known name instead, GNOME Shell's
    // AppIndicator extension also watches that name, and when the name's arrival reaches it
    // while it is still reading the item (a busy machine), it forgets the properties it has
    // read and drops the item on reading them again: the icon never shows, or goes.
    call.setArguments({QString::fromLatin1(itemPath)});
    // Not waited for: with no watcher yet the call fails, and the watcher's arrival brings
    // the next one.
    auto* answer = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, this, [answer] {
        if (answer->isError())
            qCInfo(dbusLog, "the tray host did not take the item: %s", qPrintable(answer->error().message()));
        answer->deleteLater();
    });
}

// Converts to four bytes a pixel with alpha first, whatever the machine's byte order. The pixel
// 0xFF112233 becomes the bytes FF 11 22 33, and a 22 by 22 image takes 1936 bytes. A null image
// gives width and height 0 and no pixels.
SniPixmap StatusNotifierItem::pixmap(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap result;
    result.width = argb.width();
    result.height = argb.height();
    // Widened before multiplying, so that the byte count of a large image does not overflow an
    // int.
    result.pixels.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(result.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    return result;
}

// Replaces the whole set of sizes; an empty list leaves the item without an icon image. The
// properties are updated before NewIcon is sent, because hosts answer that signal by reading them
// again.
void StatusNotifierItem::setImages(const QList<QImage>& images) {
    SniPixmapList pixmaps;
    for (const QImage& image : images) pixmaps.append(pixmap(image));
    images_ = pixmaps;
    publishProperties();
    if (started_) Q_EMIT adaptor_->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    // Setting the same text again sends no signal, so hosts are not made to fetch an unchanged
    // tooltip.
    if (text == toolTip_) return;
    toolTip_ = text;
    publishProperties();
    if (started_) Q_EMIT adaptor_->NewToolTip();
}

void StatusNotifierItem::publishProperties() {
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("quillvesper")
                                                                      : QCoreApplication::applicationName();
    // The title is plain text and the description markup. Some hosts read the title as
    // markup too (waybar), so it holds only the program's name, and the text, which may
    // name a profile "R&D", goes in the description, escaped.
    SniToolTip toolTip;
    toolTip.title = name;
    toolTip.description = toolTip_.toHtmlEscaped();
    // The icon names stay empty so that hosts draw from IconPixmap. Unused images are still typed
    // empty lists, because a bare empty variant would have no D-Bus signature.
    const QVariantMap properties{
        {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
        {QStringLiteral("Id"), name},
        {QStringLiteral("Title"), name},
        {QStringLiteral("Status"), QStringLiteral("Active")},
        {QStringLiteral("WindowId"), 0},
        {QStringLiteral("IconThemePath"), QString()},
        {QStringLiteral("IconName"), QString()},
        {QStringLiteral("IconPixmap"), QVariant::fromValue(images_)},
        {QStringLiteral("OverlayIconName"), QString()},
        {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(SniPixmapList{})},
        {QStringLiteral("AttentionIconName"), QString()},
        {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(SniPixmapList{})},
        {QStringLiteral("AttentionMovieName"), QString()},
        {QStringLiteral("ToolTip"), QVariant::fromValue(toolTip)},
        {QStringLiteral("ItemIsMenu"), true},
        {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(menuPath)))},
    };
    // Names the class does not declare become dynamic properties of the object, stored under the
    // interface's own spelling.
    for (auto it = properties.begin(); it != properties.end(); ++it) setProperty(it.key().toLatin1(), it.value());
}

void StatusNotifierItem::activate(int x, int y) {
    // Answered first: the host waits for nothing the menu does.
    answerFirst(*this);
    Q_EMIT activated(QPoint(x, y));
}

}  // namespace qv
