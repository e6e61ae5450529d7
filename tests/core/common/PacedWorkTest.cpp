/*
 * Checks that a list of named steps is worked off through the main queue, one step a turn, so that
 * other work can run in between. The tests drive a virtual queue by hand and record the names in
 * the order they ran. They also cover a list replaced midway, from outside or from within a step,
 * and one cancelled or destroyed with a step still queued.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/common/PacedWork.h"
#include "tests/support/VirtualMainQueue.h"

namespace qv {
namespace {

struct PacedWorkTest : ::testing::Test {
    test::VirtualMainQueue queue;
    std::vector<std::string> done;
    // Declared last and so destroyed first, while the list its callback writes to still exists.
    std::unique_ptr<PacedWork> work =
        std::make_unique<PacedWork>(queue, [this](const std::string& name) { done.push_back(name); });
};

TEST_F(PacedWorkTest, OneStepATurnInTheListsOrder) {
    work->replace({"a", "b", "c"});
    EXPECT_TRUE(done.empty()) << "a step ran inside the call";
    std::vector<std::size_t> afterEachTurn;
    while (queue.pendingCount() > 0) {
        EXPECT_EQ(queue.pendingCount(), 1u) << "more than the next step is queued";
        queue.runUntilIdle(1);
        afterEachTurn.push_back(done.size());
    }
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(afterEachTurn, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_TRUE(work->done());
}

TEST_F(PacedWorkTest, ANewListReplacesWhatIsLeftOfTheOld) {
    work->replace({"a", "b", "c"});
    queue.runUntilIdle(1);
    // b and c are left at this point. Both are dropped, and b runs once, after x, only because the
    // new list names it too.
    work->replace({"x", "b"});
    queue.runUntilIdle();
    EXPECT_EQ(done, (std::vector<std::string>{"a", "x", "b"}));
}

TEST_F(PacedWorkTest, AStepMayReplaceTheList) {
    work = std::make_unique<PacedWork>(queue, [this](const std::string& name) {
        done.push_back(name);
        // Only "a" replaces the list; "again" does not match, so the queue runs empty.
        if (name == "a") work->replace({"again"});
    });
    work->replace({"a", "b"});
    queue.runUntilIdle();
    EXPECT_EQ(done, (std::vector<std::string>{"a", "again"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(PacedWorkTest, NothingRunsOnceCancelledOrGone) {
    work->replace({"a", "b"});
    work->cancel();
    queue.runUntilIdle();
    EXPECT_TRUE(done.empty());

    work->replace({"c"});
    work.reset();
    queue.runUntilIdle();
    EXPECT_TRUE(done.empty());
}

}  // namespace
}  // namespace qv
