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
//   reconcile  LiveState::reconcile() with ProfileStore and ClaudeControl over /proc, back to
//              back, and after a pause in which short-lived processes took 100 and 1,000 ids
//              (as between two openings of the menu: looked at one by one, and listed).
// Google Benchmark's table first; then whether the goal is met, and last the figure that
// counts: the median ratio of many short interleaved rounds of the two (goal: reconcile ten
// times below the floor, and under 1 ms). Every child dies with this program, even when it is
// killed.
#include <cstdio>
#include <string>

#include "bench/InterleavedRounds.h"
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

    for (const int ids : {100, 1000}) {
        const RoundFigures afterPause = preparedRounds([ids] { spendIds(ids); },
                                                       [] { benchmark::DoNotOptimize(scanFloor()); },
                                                       [&setup] { setup.live.reconcile(); });
        printRoundFigures("reconcile after " + std::to_string(ids) + " ids handed out", afterPause,
                          "under 1000 us", processCount());
    }

    const RoundFigures figures =
        interleavedRounds([] { benchmark::DoNotOptimize(scanFloor()); }, [&setup] { setup.live.reconcile(); });
    std::printf("reconcile goal: under 1000 us: %s (%.1f us); ten times below the floor: %s (%.3fx <= 0.10x)\n",
                figures.subjectMicroseconds < 1000 ? "yes" : "NO", figures.subjectMicroseconds,
                figures.ratio <= 0.10 ? "yes" : "NO", figures.ratio);
    printRoundFigures("reconcile", figures, "<= 0.10x, under 1000 us", processCount());
    return 0;
}
