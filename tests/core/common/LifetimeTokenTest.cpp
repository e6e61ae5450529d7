/*
 * Checks that work wrapped by a token reaches its owner while the owner lives and becomes a no-op
 * afterwards. The tests take a guarded callable, a weak handle or an alive predicate from the
 * token inside an Owner; two of them then end the owner and use what was taken.
 */
#include "core/common/LifetimeToken.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

struct Owner {
    std::vector<std::string> calls;
    // Declared last, so it is destroyed first, while calls still exists.
    LifetimeToken<Owner> lifetime{*this};
};

TEST(LifetimeTokenTest, GuardedWorkReachesALivingOwnerWithItsArguments) {
    Owner owner;
    std::function<void(int, const std::string&)> work =
        owner.lifetime.guard([](Owner& self, int n, const std::string& text) {
            self.calls.push_back(std::to_string(n) + text);
        });
    work(3, "a");
    work(4, "b");
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"3a", "4b"}));
    EXPECT_EQ(owner.lifetime.weak().get(), &owner);
}

TEST(LifetimeTokenTest, WorkOutlivingItsOwnerDoesNothing) {
    int ran = 0;
    std::function<void()> work;
    // The owner dies when this lambda returns, so work and weak both outlive it.
    LifetimeToken<Owner>::Weak weak = [&] {
        auto owner = std::make_unique<Owner>();
        work = owner->lifetime.guard([&ran](Owner&) { ++ran; });
        return owner->lifetime.weak();
    }();
    work();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(LifetimeTokenTest, AliveFollowsTheOwner) {
    auto owner = std::make_unique<Owner>();
    const std::function<bool()> alive = owner->lifetime.alive();
    EXPECT_TRUE(alive());
    owner.reset();
    EXPECT_FALSE(alive());
}

}  // namespace
}  // namespace qv
