// What one layout of a tag costs on the real X server with 50 windows on screen, beside one
// bare X round trip (build in Release):
//
//   scripts/virtual-desktop.sh env QT_QPA_PLATFORM=xcb <build>/bin/bench_tag_reposition
//
// One layout is what every move or resize of the window runs: its frame, the monitors and
// their work areas, the tag window's move and the walk over the on-screen window list.
//
// The last line compares the two side by side: many short rounds, each timing a few round
// trips and then a few layouts, so that both meet the same load on the machine; the figure
// is the median of the rounds' ratios. It also counts the requests that one listing of the
// on-screen windows and one layout send on the agent's connection.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/tags/TagView.h"
#include "core/tags/WindowOverlay.h"
#include "tests/support/X11TagBackends.h"
#include "tests/support/X11TestClient.h"

namespace {

using namespace qv;

constexpr Pid claudePid = 7100000;
constexpr int otherWindows = 49;

struct Desktop : test::X11TagBackends {
    test::TestClient client;
    std::shared_ptr<WindowOverlay> overlay;

    bool setUp() {
        // Other applications' windows around the screen, none over the tag.
        for (int i = 0; i < otherWindows; ++i)
            client.createWindow({static_cast<std::uint32_t>(claudePid + 1 + i), 20 + (i % 7) * 40,
                                 300 + (i / 7) * 30, 200, 150});
        client.createWindow({static_cast<std::uint32_t>(claudePid), 500, 60, 640, 200});
        const bool listed = QTest::qWaitFor(
            [&] {
                client.drain();
                const auto windows = windowList.onScreenWindows();
                return windows && windows->size() >= otherWindows + 1 &&
                       !accessibility.windows(claudePid).value_or(std::vector<WindowRef>{}).empty();
            },
            10000);
        if (!listed) return false;
        overlay = WindowOverlay::create(ports, "work", {0.2, 0.4, 0.8, 1}, claudePid);
        return overlay && overlay->panel().isVisible();
    }
};

Desktop* desktop = nullptr;

void repositionWith50Windows(benchmark::State& state) {
    for (auto _ : state) desktop->overlay->refreshVisibility();
    state.counters["windows"] = static_cast<double>(desktop->windowList.onScreenWindows()->size());
}
BENCHMARK(repositionWith50Windows)->Unit(benchmark::kMicrosecond);

// The parts of one layout, to see where its time goes.
void screensWithWorkAreas(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(desktop->screens.screens());
}
BENCHMARK(screensWithWorkAreas)->Unit(benchmark::kMicrosecond);

void onScreenWindowList(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(desktop->windowList.onScreenWindows());
}
BENCHMARK(onScreenWindowList)->Unit(benchmark::kMicrosecond);

void windowFrame(benchmark::State& state) {
    const WindowRef window = desktop->overlay->window();
    for (auto _ : state) {
        benchmark::DoNotOptimize(desktop->accessibility.position(window));
        benchmark::DoNotOptimize(desktop->accessibility.size(window));
    }
}
BENCHMARK(windowFrame)->Unit(benchmark::kMicrosecond);

void chipLength(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TagView::chipLength(desktop->text, "work"));
}
BENCHMARK(chipLength)->Unit(benchmark::kMicrosecond);

void bareGetInputFocusRoundTrip(benchmark::State& state) {
    xcb_connection_t* c = desktop->x11.connection();
    for (auto _ : state) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}
BENCHMARK(bareGetInputFocusRoundTrip)->Unit(benchmark::kMicrosecond);

void bareGetGeometryRoundTrip(benchmark::State& state) {
    xcb_connection_t* c = desktop->x11.connection();
    for (auto _ : state)
        std::free(xcb_get_geometry_reply(c, xcb_get_geometry(c, desktop->x11.root()), nullptr));
}
BENCHMARK(bareGetGeometryRoundTrip)->Unit(benchmark::kMicrosecond);

// The requests that the call sends on the connection: the sequence numbers of two requests
// that need no answer, sent just before and just after it, are that many apart, plus one.
template <typename Call>
unsigned requestsSentBy(xcb_connection_t* c, Call call) {
    const unsigned before = xcb_no_operation(c).sequence;
    call();
    const unsigned after = xcb_no_operation(c).sequence;
    xcb_flush(c);
    return after - before - 1;
}

void sideBySide(Desktop& d) {
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = d.x11.connection();
    constexpr int rounds = 400, perRound = 10;
    std::vector<double> ratios, layouts, roundTrips;
    for (int round = 0; round < rounds; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const auto t1 = Clock::now();
        for (int i = 0; i < perRound; ++i) d.overlay->refreshVisibility();
        const auto t2 = Clock::now();
        const double trip = std::chrono::duration<double, std::micro>(t1 - t0).count() / perRound;
        const double layout = std::chrono::duration<double, std::micro>(t2 - t1).count() / perRound;
        roundTrips.push_back(trip);
        layouts.push_back(layout);
        ratios.push_back(layout / trip);
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const unsigned listing = requestsSentBy(c, [&] { benchmark::DoNotOptimize(d.windowList.onScreenWindows()); });
    const unsigned layout = requestsSentBy(c, [&] { d.overlay->refreshVisibility(); });
    std::printf("tag layout with %zu windows: median %.1f us, one X round trip %.1f us, median ratio %.2f (goal <= 3) "
                "over %d rounds; a listing sends %u requests, a layout %u\n",
                d.windowList.onScreenWindows()->size(), median(layouts), median(roundTrips), median(ratios), rounds,
                listing, layout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Desktop d;
    if (!d.setUp()) {
        std::fprintf(stderr, "the windows or the tag did not come up\n");
        return 1;
    }
    desktop = &d;
    benchmark::RunSpecifiedBenchmarks();
    sideBySide(d);
    desktop = nullptr;
    return 0;
}
