#include "core/claude/KnownLocks.h"

#include "core/claude/SingletonLock.h"
#include "platform/EntryWatch.h"

#include <vector>

namespace qv {

namespace {

// A directory no look has asked about in this many is no longer followed; the unasked are looked
// for once in as many looks.
constexpr std::uint64_t unaskedLooks = 16;

}  // namespace

KnownLocks::KnownLocks(Files& files, EntryWatch* watch) : files_(files), watch_(watch) {}

KnownLocks::~KnownLocks() {
    if (watch_)
        for (const auto& [dir, known] : known_) watch_->forget(SingletonLock::pathIn(dir));
}

void KnownLocks::beginLook(const std::optional<std::string>& host) {
    ++look_;
    // A lock of one host reads differently for another.
    if (host != host_) {
        host_ = host;
        markAllStale();
    }
    if (!watch_) {
        markAllStale();
    } else if (const std::optional<std::vector<std::string>> changed = watch_->takeChanged(); !changed) {
        markAllStale();
    } else {
        const std::size_t lockName = SingletonLock::pathIn("").size();
        for (const std::string& path : *changed) {
            if (path.size() < lockName) continue;
            if (const auto at = known_.find(path.substr(0, path.size() - lockName)); at != known_.end())
                at->second.stale = true;
        }
    }
    if (look_ % unaskedLooks == 0) forgetUnasked();
}

std::optional<Pid> KnownLocks::ownerOf(std::string_view dataDir) {
    if (dataDir.empty()) return std::nullopt;
    auto at = known_.find(dataDir);
    if (at == known_.end()) {
        at = known_.emplace(std::string(dataDir), Known{}).first;
        // Followed before it is read, so that a change after the read is told at a later look.
        if (watch_) watch_->follow(SingletonLock::pathIn(at->first));
    }
    Known& known = at->second;
    if (known.stale) {
        known.owner = SingletonLock::ownerOf(files_, at->first, host_);
        known.stale = false;
    }
    known.askedIn = look_;
    return known.owner;
}

void KnownLocks::markAllStale() {
    for (auto& [dir, known] : known_) known.stale = true;
}

void KnownLocks::forgetUnasked() {
    std::erase_if(known_, [this](const auto& entry) {
        if (entry.second.askedIn + unaskedLooks > look_) return false;
        if (watch_) watch_->forget(SingletonLock::pathIn(entry.first));
        return true;
    });
}

}  // namespace qv
