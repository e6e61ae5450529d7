/*
 * Runs retryEvery on a virtual queue and checks how often it tries, when it settles and with what.
 * Polled supplies the liveness check, the try and the receiver, which notes the queue's time
 * beside the result. No real time passes: the tests move the clock themselves.
 */
#include "core/common/Retry.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/VirtualMainQueue.h"

namespace qv {
namespace {

constexpr Delay interval{100};

struct Polled {
    test::VirtualMainQueue queue;
    int tries = 0;
    bool alive = true;
    std::vector<std::optional<int>> results;
    std::vector<Delay> resultTimes;

    // Polls with `attempts` further tries; the value turns up on try `succeedOn` (1 is the first).
    void start(int attempts, int succeedOn) {
        // The callbacks capture this, so a Polled must stay in place while tries are queued.
        retryEvery<int>(
            queue, interval, attempts, [this] { return alive; },
            [this, succeedOn]() -> std::optional<int> {
                // The value tells which try produced it: success on try 3 gives 30.
                if (++tries == succeedOn) return tries * 10;
                return std::nullopt;
            },
            [this](std::optional<int> value) {
                results.push_back(value);
                resultTimes.push_back(queue.now());
            });
    }
};

TEST(RetryTest, TriesNowThenAfterEachInterval) {
    struct Case {
        int attempts;
        int succeedOn;
        std::optional<int> result;
        int tries;
        Delay at;
    };
    // attempts counts the tries after the first, so 3 allows four tries, at 0, 100, 200 and 300.
    const Case cases[] = {
        {3, 1, 10, 1, Delay{0}},      // the first try succeeds, inside the call
        {3, 3, 30, 3, Delay{200}},    // two waits
        {3, 4, 40, 4, Delay{300}},    // the last allowed try
        {3, 5, std::nullopt, 4, Delay{300}},  // never: settled after the last try
        {0, 2, std::nullopt, 1, Delay{0}},    // no further tries
    };
    for (const Case& c : cases) {
        Polled polled;
        polled.start(c.attempts, c.succeedOn);
        polled.queue.runUntilIdle();
        ASSERT_EQ(polled.results.size(), 1u) << c.attempts << "/" << c.succeedOn;
        EXPECT_EQ(polled.results[0], c.result) << c.attempts << "/" << c.succeedOn;
        EXPECT_EQ(polled.tries, c.tries) << c.attempts << "/" << c.succeedOn;
        EXPECT_EQ(polled.resultTimes[0], c.at) << c.attempts << "/" << c.succeedOn;
    }
}

TEST(RetryTest, StopsSilentlyOnceTheOwnerIsGone) {
    Polled polled;
    polled.start(5, 99);
    // The first try ran inside start, so one interval brings the count to 2.
    polled.queue.advance(interval);
    EXPECT_EQ(polled.tries, 2);
    polled.alive = false;
    polled.queue.runUntilIdle();
    EXPECT_EQ(polled.tries, 2);
    EXPECT_TRUE(polled.results.empty());
    EXPECT_EQ(polled.queue.pendingCount(), 0u);
}

}  // namespace
}  // namespace qv
