#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace qv {

// Which trays the desktop has now, and word when that changes: an XEmbed tray manager
// (the owner of the _NET_SYSTEM_TRAY_S<n> selection, announced by its MANAGER message)
// and a StatusNotifierWatcher with a host registered on the session bus.
class TrayHosts : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayHosts(QDBusConnection bus, QObject* parent = nullptr);
    ~TrayHosts() override;

    // Whether the session bus has answered the first question about a host.
    bool settled() const { return settled_; }
    // Waits for that answer when it has not come yet, so that the icon can be placed before
    // the event loop runs. (Qt's tray icon asks the bus the same question, and waits as long,
    // the first time one is shown.)
    void awaitFirstAnswer();
    bool xembedTray() const;
    // The colour an XEmbed tray asks its icons to draw in (its _NET_SYSTEM_TRAY_COLORS
    // foreground), when it says.
    std::optional<QColor> xembedForeground() const;
    bool statusNotifierHost() const { return statusNotifierHost_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // Either kind of tray came or went.
    void changed();

private:
    void askWatcher();
    void setStatusNotifierHost(bool present);

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    QTimer ask_;  // coalesces the watcher's signals into one question
    QPointer<QDBusPendingCallWatcher> firstAnswer_;
    bool statusNotifierHost_ = false;
    bool settled_ = false;
    std::uint32_t managerAtom_ = 0;
    std::uint32_t selectionAtom_ = 0;
    std::uint32_t colorsAtom_ = 0;
};

}  // namespace qv
