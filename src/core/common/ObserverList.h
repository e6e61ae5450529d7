#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace qv {

// Observers under the tokens they were added with. Dispatch calls them in the order they were
// added, and an observer may add or remove observers (itself included) while it runs: one
// removed meanwhile is not called, one added meanwhile waits for the next dispatch.
//
// `Entry` is what is kept per observer: a callback, or a callback with what it observes.
template <class Entry>
class ObserverList {
public:
    using Token = std::uint64_t;

    Token add(Entry entry) {
        const Token token = ++lastToken_;
        entries_.emplace(token, std::move(entry));
        return token;
    }
    void remove(Token token) { entries_.erase(token); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // The entry under the token, or null once it is removed.
    const Entry* find(Token token) const {
        const auto it = entries_.find(token);
        return it == entries_.end() ? nullptr : &it->second;
    }

    // Calls `call(entry)` for each entry present when dispatch began that is still present.
    template <class Call>
    void forEach(Call&& call) const {
        const auto snapshot = entries_;
        for (const auto& [token, entry] : snapshot)
            if (entries_.count(token)) call(entry);
    }

private:
    std::map<Token, Entry> entries_;
    Token lastToken_ = 0;
};

}  // namespace qv
