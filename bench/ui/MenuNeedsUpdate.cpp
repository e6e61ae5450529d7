// What opening the tray menu costs: AppDelegate::menuNeedsUpdate() (a reconciliation with
// its fan-out to the title and the tray image, then the menu emptied and built anew) over a
// real process table, next to the bare floor of the same scan.
//
//   bench_menu_needs_update [--processes=N] [Google Benchmark flags...]
//
// The process table, the stand-ins and the 20 profiles are those of bench_reconcile. Measures:
//   floor            list /proc and read each /proc/<pid>/exe link, nothing else;
//   menuNeedsUpdate  the controller's rebuild into the real Qt menu (QtStatusItem, QtMenu with
//                    its dot icons), including the deletion of the replaced submenu that the
//                    event loop would do before the next opening;
//   menuItemsOnly    the same into a fake menu and status item, which leaves out the Qt side.
// Google Benchmark's table first; then, last, the figures that count: the median ratios of
// many short interleaved rounds of each against the floor (goal: menuNeedsUpdate within 1.3 x).
// Qt runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>

#include <cstdio>
#include <memory>

#include "bench/InterleavedRounds.h"
#include "bench/ProcessTableFixture.h"
#include "core/menubar/AppDelegate.h"
#include "tests/support/FakeManageWindow.h"
#include "tests/support/FakeStatusItem.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/common/QtAppearance.h"
#include "ui/common/DesktopApplication.h"
#include "ui/common/QtApplication.h"
#include "ui/tray/QtStatusItem.h"

using namespace qv;
using namespace qv::bench;

namespace {

std::size_t runningIn(const std::vector<ProfileInfo>& infos) {
    std::size_t running = 0;
    for (const auto& info : infos) running += info.running ? 1 : 0;
    return running;
}

}  // namespace

int main(int argc, char** argv) {
    idleIfStandIn(argc, argv);
    const std::size_t wanted = initializeBenchmarks(argc, argv);
    // Some margin, as other processes come and go during the run. Filled before Qt starts its threads.
    ProcessTableFixture setup(wanted + wanted / 20);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    DesktopApplication app(argc, argv);
    QtApplication application;
    QtAlertPresenter alerts;
    QtAppearance appearance;
    QtStatusItem::Options options;
    options.trayAvailable = [] { return true; };
    QtStatusItem statusItem(alerts, options);
    test::FakeManageWindow manageWindow;
    auto controller = AppDelegate::create(AppDelegatePorts{statusItem, alerts, application, appearance,
                                                           setup.workspace, manageWindow, setup.mainQueue,
                                                           setup.store, setup.claude});

    test::FakeStatusItem fakeItem;
    test::FakeAppearance fakeAppearance;
    auto fakeController = AppDelegate::create(AppDelegatePorts{fakeItem, setup.alerts, setup.application,
                                                               fakeAppearance, setup.workspace, manageWindow,
                                                               setup.mainQueue, setup.store, setup.claude});

    // Only the menu is wired; the start-up sequence would ask the (real) picker.
    statusItem.setMenuNeedsUpdate([&] { controller->menuNeedsUpdate(); });
    controller->liveState().setDelegate(controller);
    fakeController->liveState().setDelegate(fakeController);

    controller->menuNeedsUpdate();
    std::printf("process table: %zu processes; menu: %d items for %zu profiles, %zu running%s\n", processCount(),
                int(statusItem.qmenu().actions().size()), controller->currentInfos().size(),
                runningIn(controller->currentInfos()), controller->collisionAlertShown() ? ", COLLISIONS" : "");

    registerScanFloor();
    registerRepeated("menuNeedsUpdate", [&] {
        controller->menuNeedsUpdate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    registerRepeated("menuItemsOnly", [&] { fakeController->menuNeedsUpdate(); });

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto floor = [] { benchmark::DoNotOptimize(scanFloor()); };
    printRoundFigures("menuItemsOnly", interleavedRounds(floor, [&] { fakeController->menuNeedsUpdate(); }),
                      "none, without Qt", processCount());
    printRoundFigures("menuNeedsUpdate", interleavedRounds(floor, [&] {
                          controller->menuNeedsUpdate();
                          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                      }),
                      "<= 1.30x", processCount());
    return 0;
}
