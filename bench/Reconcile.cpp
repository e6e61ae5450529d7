// Reconciliation over a real process table, next to the bare floor of the same scan.
//
//   bench_reconcile [--processes=N] [Google Benchmark flags...]
//
// Fills the process table beyond N processes (1,000 by default) with idle children,
// starts a few Claude Desktop stand-ins (copies of this very program, laid out as a bundle
// in a temporary directory, some with a profile's directory, one default, four helpers per
// copy, all with Chromium's joined argument strings and locks), writes profile files into a
// temporary home, and measures:
//   floor      list /proc and read each /proc/<pid>/exe link, nothing else;
//   reconcile  LiveState::reconcile() with ProfileStore and ClaudeControl over /proc, back to
//              back with 1, 10, 20, 100 and 1,000 profiles; with 1,000 after one profile file was
//              written (as an edit by hand, seen through the store's watch of its folder); and
//              after a pause in which short-lived processes took 100 and 1,000 ids (as between
//              two openings of the menu: looked at one by one, and listed); and with 1,000 after
//              a lock was made or removed in one profile's data directory (as a copy starts or ends).
// Google Benchmark's table first (20 profiles); then the figures that count, one line each: the
// median ratio of many short interleaved rounds of the two, its quartiles and the goal (reconcile
// ten times below the floor at every size, and no slower than the floor after a profile changed).
// Every child dies with this program, even when it is killed.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

    const auto floor = [] { benchmark::DoNotOptimize(scanFloor()); };
    const auto reconcile = [&setup] { setup.live.reconcile(); };
    for (const int ids : {100, 1000}) {
        const RoundFigures afterPause = preparedRounds([ids] { spendIds(ids); }, floor, reconcile);
        printRatioGoal("reconcile after " + std::to_string(ids) + " ids handed out", afterPause, 0.10, processCount());
    }

    for (const int profiles : {1, 10, 20, 100, 1000}) {
        setup.setProfileCount(profiles);
        setup.live.reconcile();
        if (setup.delegate->profiles != std::size_t(profiles) || setup.delegate->collisions) {
            std::fprintf(stderr, "the store holds %zu profiles, not %d\n", setup.delegate->profiles, profiles);
            return 1;
        }
        printRatioGoal("reconcile, " + std::to_string(profiles) + " profiles", interleavedRounds(floor, reconcile),
                       0.10, processCount());
    }

    // A lock made in one profile's data directory before a round and removed before the next, as
    // when a copy starts and ends between two looks: the reconciliation has a change to read each
    // time, through the same watch of the locks the agent has.
    std::filesystem::path lockedDir;
    for (const qv::ResolvedProfile& profile : setup.store.loadAll())
        if (profile.name == ProcessTableFixture::profileName(500)) lockedDir = profile.appDir;
    std::filesystem::create_directories(lockedDir);
    // Naming this program, which no copy runs.
    const std::string lockTarget = setup.processes.hostName().value_or("") + "-" + std::to_string(::getpid());
    const auto toggleLock = [&] {
        const std::filesystem::path lock = lockedDir / "SingletonLock";
        if (!std::filesystem::remove(lock)) std::filesystem::create_symlink(lockTarget, lock);
    };
    printRatioGoal("reconcile after a lock was made or removed, 1000 profiles",
                   preparedRounds(toggleLock, floor, reconcile, 101), 0.10, processCount());

    // One profile file written anew before each round, its directories turned from one form to
    // another, so every reconciliation has an edit to read (and the profile's copy to match again).
    const std::string edited = setup.store.root() + "/" + ProcessTableFixture::profileName(500) + ".json";
    int edits = 0;
    const auto editOne = [&] {
        const char* form = ++edits % 2 ? "data/%s/code" : "./data/%s/code";
        char code[64];
        std::snprintf(code, sizeof code, form, ProcessTableFixture::profileName(500).c_str());
        std::ofstream(edited, std::ios::trunc) << R"({"paths":{"code":")" << code << R"(","desktop":"data/)"
                                               << ProcessTableFixture::profileName(500) << R"(/app"}})";
    };
    printRatioGoal("reconcile after one profile file changed, 1000 profiles",
                   preparedRounds(editOne, floor, reconcile, 101), 1.00, processCount());
    return 0;
}
