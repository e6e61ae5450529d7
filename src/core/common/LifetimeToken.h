#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace qv {

// What work queued by an object checks before it touches the object: the work keeps a weak
// reference and does nothing once the owner is gone. Everything runs on the one main thread,
// so nothing can end the owner between the check and the call.
//
// Declare the token as the owner's last member: it goes first, before anything the queued
// work might use.
template <class Owner>
class LifetimeToken {
public:
    // A weak reference to the owner, to keep in queued work.
    class Weak {
    public:
        // The owner, or null once it is gone.
        Owner* get() const {
            const auto alive = alive_.lock();
            return alive ? *alive : nullptr;
        }

    private:
        friend class LifetimeToken;
        explicit Weak(std::weak_ptr<Owner*> alive) : alive_(std::move(alive)) {}
        std::weak_ptr<Owner*> alive_;
    };

    explicit LifetimeToken(Owner& owner) : alive_(std::make_shared<Owner*>(&owner)) {}
    LifetimeToken(const LifetimeToken&) = delete;
    LifetimeToken& operator=(const LifetimeToken&) = delete;

    Weak weak() const { return Weak(alive_); }
    // Whether the owner still lives, asked by work that outlasts it (a polling loop).
    std::function<bool()> alive() const {
        return [weak = weak()] { return weak.get() != nullptr; };
    }

    // `fn` called as `fn(owner, args...)`, or not at all once the owner is gone.
    template <class Fn>
    auto guard(Fn fn) const {
        return [weak = weak(), fn = std::move(fn)](auto&&... args) mutable {
            if (Owner* owner = weak.get()) fn(*owner, std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<Owner*> alive_;
};

}  // namespace qv
