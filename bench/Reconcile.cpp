// Reconciliation over a real process table, next to the bare floor of the same scan.
//
//   bench_reconcile [--processes=N] [Google Benchmark flags...]
//
// Fills the process table beyond N processes (1,000 by default) with idle children,
// starts a few Claude Desktop stand-ins (copies of this very program, laid out as a bundle
// in a temporary directory, some with a profile's directory, one default, four helpers per
// copy, all with Chromium's joined argument strings and locks), writes 20 profile files
// into a temporary home, and measures:
//   floor      list /proc and read each /proc/<pid>/exe link, nothing else;
//   reconcile  LiveState::reconcile() with ProfileStore and ClaudeControl over /proc.
// Then prints both medians and their ratio (goal: reconcile within 1.2 x the floor).
// Every child dies with this program, even when it is killed.
#include <cstdio>

#include "bench/ProcessTableFixture.h"

using namespace qv::bench;

int main(int argc, char** argv) {
    idleIfStandIn(argc, argv);
    const std::size_t wanted = initializeBenchmarks(argc, argv);

    // Some margin, as other processes come and go during the run.
    ProcessTableFixture setup(wanted + wanted / 20);
    setup.live.setDelegate(setup.delegate);
    setup.live.reconcile();
    std::printf("process table: %zu processes; reconcile: %zu profiles, %zu running%s\n", processCount(),
                setup.delegate->profiles, setup.delegate->running,
                setup.delegate->collisions ? ", COLLISIONS" : "");

    registerScanFloor();
    registerRepeated("reconcile", [&setup] { setup.live.reconcile(); });

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (reporter.medians.contains("floor") && reporter.medians.contains("reconcile")) {
        const double floor = reporter.medians["floor"];
        const double reconcile = reporter.medians["reconcile"];
        std::printf("floor %.1f us, reconcile %.1f us, ratio %.2fx (goal <= 1.20x) over %zu processes\n",
                    floor, reconcile, reconcile / floor, processCount());
    }
    return 0;
}
