/*
 * Runs the queue on a real Qt event loop and records what ran, in which order and on which thread.
 * Each test queues its work first, and the last piece queued quits the application. runUntilQuit()
 * then turns the loop until that piece runs, or for five seconds at most, so lost work fails a
 * test instead of hanging it.
 */
#include "linux/system/QtMainQueue.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class QtMainQueueTest : public ::testing::Test {
protected:
    // Runs the event loop until `quit` is queued work that has run, or a generous limit passes.
    void runUntilQuit() {
        QTimer::singleShot(5000, &app, [this] {
            timedOut = true;
            app.quit();
        });
        app.exec();
        ASSERT_FALSE(timedOut);
    }
    void quitAfter(Delay delay) {
        queue.asyncAfter(delay, [this] { app.quit(); });
    }

    // QCoreApplication keeps referring to argc and argv, so they are members declared before it
    // and outlive it. The queue comes after the application and is destroyed first.
    int argc = 1;
    char name[16] = "qv-test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QtMainQueue queue;
    bool timedOut = false;
};

TEST_F(QtMainQueueTest, ImmediateWorkRunsLaterInTheOrderQueued) {
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i) queue.async([&ran, i] { ran.push_back(i); });
    EXPECT_TRUE(ran.empty());  // never synchronously
    quitAfter(Delay::zero());
    runUntilQuit();
    EXPECT_THAT(ran, ElementsAre(0, 1, 2, 3, 4));
}

TEST_F(QtMainQueueTest, DelayedWorkRunsByDueTimeAndNotBeforeItsDelay) {
    std::vector<std::string> ran;
    // Taken before anything is queued, so the measured time cannot come out shorter than the real
    // delay.
    const auto start = Clock::now();
    Clock::duration lateElapsed{};
    queue.asyncAfter(milliseconds(80), [&] {
        ran.push_back("late");
        lateElapsed = Clock::now() - start;
    });
    queue.asyncAfter(milliseconds(20), [&] { ran.push_back("soon"); });
    queue.asyncAfter(milliseconds(20), [&] { ran.push_back("soon, queued after"); });
    queue.async([&] { ran.push_back("now"); });
    quitAfter(milliseconds(120));
    runUntilQuit();
    // The 80 ms work was queued first but runs last, while the two pieces due after 20 ms keep
    // their queueing order.
    EXPECT_THAT(ran, ElementsAre("now", "soon", "soon, queued after", "late"));
    EXPECT_GE(lateElapsed, milliseconds(80));
}

TEST_F(QtMainQueueTest, WorkThatIsAllOverdueStillRunsInDueOrder) {
    std::vector<int> ran;
    queue.asyncAfter(milliseconds(30), [&] { ran.push_back(3); });
    queue.asyncAfter(milliseconds(10), [&] { ran.push_back(2); });
    queue.async([&] { ran.push_back(1); });
    quitAfter(milliseconds(40));
    std::this_thread::sleep_for(milliseconds(80));  // a busy main thread: everything is due at once
    runUntilQuit();
    EXPECT_THAT(ran, ElementsAre(1, 2, 3));
}

TEST_F(QtMainQueueTest, CancelledWorkDoesNotRun) {
    bool ran = false;
    // The test keeps a shared pointer to the item, so that it can cancel it after handing it to
    // the queue.
    auto item = std::make_shared<WorkItem>([&] { ran = true; });
    queue.asyncAfter(milliseconds(10), item);
    item->cancel();
    quitAfter(milliseconds(40));
    runUntilQuit();
    EXPECT_FALSE(ran);
}

TEST_F(QtMainQueueTest, WorkQueuedFromAnotherThreadRunsOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::thread worker([&] {
        queue.async([&] { ranOn.push_back(std::this_thread::get_id()); });
        queue.asyncAfter(milliseconds(10), [&] {
            ranOn.push_back(std::this_thread::get_id());
            app.quit();
        });
    });
    // Joined before the loop starts: both pieces are queued by then, and ranOn is touched only by
    // this thread.
    worker.join();
    runUntilQuit();
    EXPECT_THAT(ranOn, ElementsAre(mainThread, mainThread));
}

TEST_F(QtMainQueueTest, PendingWorkDiesWithTheQueue) {
    bool ran = false;
    {
        QtMainQueue shortLived;
        shortLived.asyncAfter(milliseconds(10), [&] { ran = true; });
        shortLived.async([&] { ran = true; });
    }
    // 40 ms outlasts the 10 ms of the dead queue's work, which would have had time to run.
    quitAfter(milliseconds(40));
    runUntilQuit();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qv::test
