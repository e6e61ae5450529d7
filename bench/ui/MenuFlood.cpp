// A flood of menu openings from one peer on the session bus, against the agent's exported menu
// over a real process table: how long the whole flood takes to be answered, and how long another
// client's GetLayout, sent in the middle of it, waits.
//
//   dbus-run-session -- bench_menu_flood [--processes=N] [--requests=N]
//
// The process table, the stand-ins and the 20 profiles are those of bench_reconcile; the
// controller is the real AppDelegate behind the real status item, exported over D-Bus. Two
// floods run, each of --requests calls (10,000 by default): AboutToShow(0), then
// Event(0, "opened"). Prints for each the time until every call was answered, the GetLayout's
// wait and the number of menu rebuilds it took.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "bench/ProcessTableFixture.h"
#include "core/menubar/AppDelegate.h"
#include "tests/support/FakeManageWindow.h"
#include "ui/common/DesktopApplication.h"
#include "ui/common/QtAppearance.h"
#include "ui/common/QtApplication.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/tray/QtStatusItem.h"

using namespace qv;
using namespace qv::bench;

namespace {

std::size_t option(int argc, char** argv, std::string_view name, std::size_t fallback) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(name))
            std::from_chars(argument.data() + name.size(), argument.data() + argument.size(), fallback);
    }
    return fallback;
}

struct FloodResult {
    double allAnsweredMs = 0;
    double layoutWaitMs = 0;
    int rebuilds = 0;
};

// Sends `count` calls made by `make`, and one GetLayout from another connection after half of
// them; runs the event loop until every answer is in.
FloodResult flood(const QString& service, std::size_t count, const std::function<QDBusMessage()>& make,
                  int& rebuilds) {
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    const int rebuildsBefore = rebuilds;
    std::size_t answered = 0;
    QEventLoop loop;
    QElapsedTimer clock;
    FloodResult result;
    bool layoutAnswered = false;
    const auto done = [&] {
        if (answered == count && layoutAnswered) loop.quit();
    };
    clock.start();
    for (std::size_t i = 0; i < count; ++i) {
        if (i == count / 2) {
            QDBusMessage layout = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                                 QStringLiteral("com.canonical.dbusmenu"),
                                                                 QStringLiteral("GetLayout"));
            layout.setArguments({0, -1, QStringList{}});
            const double sent = double(clock.nsecsElapsed()) / 1e6;
            auto* watcher = new QDBusPendingCallWatcher(other.asyncCall(layout, 600000), &loop);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&, sent] {
                result.layoutWaitMs = double(clock.nsecsElapsed()) / 1e6 - sent;
                layoutAnswered = true;
                done();
            });
        }
        auto* watcher = new QDBusPendingCallWatcher(peer.asyncCall(make(), 600000), &loop);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&] {
            ++answered;
            done();
        });
    }
    loop.exec();
    result.allAnsweredMs = double(clock.nsecsElapsed()) / 1e6;
    result.rebuilds = rebuilds - rebuildsBefore;
    QDBusConnection::disconnectFromBus(peer.name());
    QDBusConnection::disconnectFromBus(other.name());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    idleIfStandIn(argc, argv);
    const std::size_t wanted = option(argc, argv, "--processes=", 1000);
    const std::size_t requests = option(argc, argv, "--requests=", 10000);
    // Filled before Qt starts its threads.
    ProcessTableFixture setup(wanted + wanted / 20);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    DesktopApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus: run under dbus-run-session\n");
        return 1;
    }
    QtApplication application;
    QtAlertPresenter alerts;
    QtAppearance appearance;
    QtStatusItem::Options options;
    options.trayAvailable = [] { return false; };
    options.statusNotifierHost = [] { return true; };
    QtStatusItem statusItem(alerts, options);
    test::FakeManageWindow manageWindow;
    auto controller = AppDelegate::create(AppDelegatePorts{statusItem, alerts, application, appearance,
                                                           setup.workspace, manageWindow, setup.mainQueue,
                                                           setup.store, setup.claude});
    int rebuilds = 0;
    // Only the menu is wired; the start-up sequence would ask the (real) picker.
    statusItem.setMenuNeedsUpdate([&] {
        ++rebuilds;
        controller->menuNeedsUpdate();
    });
    controller->liveState().setDelegate(controller);
    QCoreApplication::processEvents();
    if (!statusItem.statusNotifierItem()) {
        std::fprintf(stderr, "the status item did not export itself on the bus\n");
        return 1;
    }
    const QString service = statusItem.statusNotifierItem()->serviceName();
    std::printf("process table: %zu processes; %zu profiles; %zu calls per flood\n", processCount(),
                controller->currentInfos().size(), requests);

    const auto call = [&](const QString& member, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                              QStringLiteral("com.canonical.dbusmenu"), member);
        message.setArguments(arguments);
        return message;
    };
    const FloodResult shows = flood(service, requests, [&] { return call(QStringLiteral("AboutToShow"), {0}); },
                                    rebuilds);
    std::printf("AboutToShow x %zu: all answered in %.0f ms, another client's GetLayout waited %.0f ms, "
                "%d menu rebuilds\n",
                requests, shows.allAnsweredMs, shows.layoutWaitMs, shows.rebuilds);
    const FloodResult opened = flood(service, requests, [&] {
        return call(QStringLiteral("Event"), {0, QStringLiteral("opened"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }, rebuilds);
    std::printf("Event(opened) x %zu: all answered in %.0f ms, another client's GetLayout waited %.0f ms, "
                "%d menu rebuilds\n",
                requests, opened.allAnsweredMs, opened.layoutWaitMs, opened.rebuilds);
    return 0;
}
