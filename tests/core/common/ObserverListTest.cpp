/*
 * Exercises a list of callbacks addressed by tokens: add returns a token, find and remove take
 * one, and forEach passes the entries to a function that does the calling. The observers append
 * characters to a string, which thus records who ran and in what order.
 */
#include "core/common/ObserverList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

using Observers = ObserverList<std::function<void()>>;

TEST(ObserverListTest, DispatchFollowsTheOrderOfAdding) {
    Observers observers;
    std::string order;
    const auto a = observers.add([&] { order += 'a'; });
    const auto b = observers.add([&] { order += 'b'; });
    observers.add([&] { order += 'c'; });
    EXPECT_NE(a, b);
    observers.remove(b);
    observers.forEach([](const auto& call) { call(); });
    EXPECT_EQ(order, "ac");
    EXPECT_EQ(observers.size(), 2u);
    EXPECT_EQ(observers.find(b), nullptr);
    ASSERT_NE(observers.find(a), nullptr);
}

// What an observer does to the list while it runs: removing one not yet called spares it,
// removing itself is safe, and one added waits for the next dispatch.
TEST(ObserverListTest, ChangesDuringDispatch) {
    Observers observers;
    std::string order;
    Observers::Token second = 0;
    Observers::Token first = 0;
    // The token is captured by reference because it is assigned after add has returned, when the
    // lambda already exists.
    first = observers.add([&] {
        order += '1';
        observers.remove(first);
        observers.remove(second);
        observers.add([&] { order += 'n'; });
    });
    second = observers.add([&] { order += '2'; });
    observers.add([&] { order += '3'; });

    observers.forEach([](const auto& call) { call(); });
    EXPECT_EQ(order, "13");
    observers.forEach([](const auto& call) { call(); });
    // The second dispatch appends 3 and then n to the earlier 13; observer 1 removed itself and 2
    // never ran.
    EXPECT_EQ(order, "133n");
}

TEST(ObserverListTest, TokensAreNeverGivenTwice) {
    Observers observers;
    const auto a = observers.add([] {});
    observers.remove(a);
    const auto b = observers.add([] {});
    EXPECT_NE(a, b);
    EXPECT_NE(b, 0u);
    EXPECT_TRUE(observers.find(a) == nullptr && !observers.empty());
}

}  // namespace
}  // namespace qv
