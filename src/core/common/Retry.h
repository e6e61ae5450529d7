#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "platform/MainQueue.h"

namespace qv {

// Polls on the main queue: `attempt()` now, then after each `interval`, until it gives a
// value or `attempts` further tries have passed; `done` gets the value, or nothing when every
// try came back empty. `done` may run inside the call. The wait stops, calling nothing more,
// once `alive()` turns false (its owner is gone).
template <class Value>
void retryEvery(MainQueue& mainQueue, Delay interval, int attempts, std::function<bool()> alive,
                std::function<std::optional<Value>()> attempt, std::function<void(std::optional<Value>)> done) {
    if (auto value = attempt()) {
        done(std::move(value));
        return;
    }
    if (attempts <= 0) {
        done(std::nullopt);
        return;
    }
    mainQueue.asyncAfter(interval, [&mainQueue, interval, attempts, alive = std::move(alive),
                                    attempt = std::move(attempt), done = std::move(done)]() mutable {
        if (!alive()) return;
        retryEvery<Value>(mainQueue, interval, attempts - 1, std::move(alive), std::move(attempt), std::move(done));
    });
}

}  // namespace qv
