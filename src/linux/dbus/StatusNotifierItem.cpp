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

#include "linux/dbus/DBusLog.h"
#include "linux/dbus/DBusProperties.h"

namespace qv {

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent),
      connection_(std::move(connection)),
      menu_(this),
      watcher_(QString::fromLatin1(watcherService), connection_, QDBusServiceWatcher::WatchForRegistration) {
    registerDBusMenuTypes();
    // A panel that starts, or starts again, after the item: register with its watcher.
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (started_) registerWithWatcher();
    });
}

StatusNotifierItem::~StatusNotifierItem() {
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
    for (int instance = 1; instance < 100 && serviceName_.isEmpty(); ++instance)
        if (connection_.registerService(base + QString::number(instance))) serviceName_ = base + QString::number(instance);
    if (serviceName_.isEmpty()) {
        qCInfo(dbusLog, "no tray item: the session bus refused its name: %s",
               qPrintable(connection_.lastError().message()));
        return false;
    }
    if (!connection_.registerVirtualObject(QString::fromLatin1(itemPath), this) ||
        !menu_.exportOn(connection_, QString::fromLatin1(menuPath))) {
        qCInfo(dbusLog, "no tray item: the item or its menu cannot be exported on the session bus");
        connection_.unregisterObject(QString::fromLatin1(itemPath));
        connection_.unregisterService(serviceName_);
        serviceName_.clear();
        return false;
    }
    started_ = true;
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                                                       QString::fromLatin1(watcherService),
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call.setArguments({serviceName_});
    // Not waited for: with no watcher yet the call fails, and the watcher's arrival brings
    // the next one.
    auto* answer = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, this, [answer] {
        if (answer->isError())
            qCInfo(dbusLog, "the tray host did not take the item: %s", qPrintable(answer->error().message()));
        answer->deleteLater();
    });
}

SniPixmap StatusNotifierItem::pixmap(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap result;
    result.width = argb.width();
    result.height = argb.height();
    result.pixels.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(result.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    return result;
}

void StatusNotifierItem::setImages(const QList<QImage>& images) {
    SniPixmapList pixmaps;
    for (const QImage& image : images) pixmaps.append(pixmap(image));
    images_ = pixmaps;
    emitSignal(QStringLiteral("NewIcon"));
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (text == toolTip_) return;
    toolTip_ = text;
    emitSignal(QStringLiteral("NewToolTip"));
}

QVariantMap StatusNotifierItem::allProperties() const {
    SniToolTip toolTip;
    toolTip.title = toolTip_;
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("quillvesper")
                                                                      : QCoreApplication::applicationName();
    return {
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
}

void StatusNotifierItem::emitSignal(const QString& name) {
    if (!started_) return;
    connection_.send(QDBusMessage::createSignal(QString::fromLatin1(itemPath), QString::fromLatin1(itemInterface), name));
}

bool StatusNotifierItem::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties"))
        return answerPropertiesCall(message, connection, allProperties());
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(itemInterface)) return false;
    if ((member == QLatin1String("Activate") || member == QLatin1String("SecondaryActivate") ||
         member == QLatin1String("ContextMenu")) &&
        arguments.size() == 2) {
        connection.send(message.createReply());
        if (activated_) activated_(QPoint(arguments[0].toInt(), arguments[1].toInt()));
        return true;
    }
    if (member == QLatin1String("Scroll") || member == QLatin1String("ProvideXdgActivationToken")) {
        connection.send(message.createReply());
        return true;
    }
    return false;
}

QString StatusNotifierItem::introspect(const QString&) const {
    return QStringLiteral(R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml");
}

}  // namespace qv
