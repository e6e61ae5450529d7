#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/Clock.h"
#include "platform/MainQueue.h"

namespace qv::test {

// A main queue on a fake clock: nothing runs until the test advances time.
// Work due at the same moment runs in the order it was queued. It is also the clock that
// code under test reads.
class VirtualMainQueue : public MainQueue, public Clock {
public:
    using MainQueue::asyncAfter;

    void asyncAfter(Delay delay, std::shared_ptr<WorkItem> item) override {
        if (delay < Delay::zero()) delay = Delay::zero();
        pending_.emplace(std::make_pair(now_ + delay, sequence_++), std::move(item));
    }

    Delay now() const override { return now_; }
    std::size_t pendingCount() const { return pending_.size(); }

    // Runs everything due up to now + delta (including work queued meanwhile), then sets the clock there.
    void advance(Delay delta) {
        const Delay target = now_ + delta;
        while (!pending_.empty() && pending_.begin()->first.first <= target) {
            auto node = pending_.extract(pending_.begin());
            now_ = node.key().first;
            node.mapped()->perform();
        }
        now_ = target;
    }

    // Runs work that is due now (delay zero), without moving the clock.
    void runDue() { advance(Delay::zero()); }

    // Runs everything, however far ahead, until nothing is left (bounded to catch endless loops).
    void runUntilIdle(int maxTasks = 100000) {
        while (!pending_.empty() && maxTasks-- > 0) {
            auto node = pending_.extract(pending_.begin());
            now_ = node.key().first;
            node.mapped()->perform();
        }
    }

private:
    Delay now_{0};
    std::uint64_t sequence_ = 0;
    std::map<std::pair<Delay, std::uint64_t>, std::shared_ptr<WorkItem>> pending_;
};

}  // namespace qv::test
