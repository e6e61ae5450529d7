#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Pid.h"

namespace qv {

class EntryWatch;
class Files;

// The owners the data directories' locks name (see SingletonLock), kept from look to look. With a
// watch, a lock is read again only when the watch tells that it may have changed, so that a look
// over many profiles reads none of their locks while nothing happens to them; without one, each
// lock is read anew at every look. Within one look a lock has one owner, however often it is asked.
class KnownLocks {
public:
    KnownLocks(Files& files, EntryWatch* watch);
    ~KnownLocks();
    KnownLocks(const KnownLocks&) = delete;
    KnownLocks& operator=(const KnownLocks&) = delete;

    // Starts a look at the locks, taking in what changed since the last one. Only the locks of
    // `host` name processes here (absent: those of any host).
    void beginLook(const std::optional<std::string>& host);
    std::optional<Pid> ownerOf(std::string_view dataDir);

private:
    // Looked up by a view of the directory, without a copy of it.
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct Known {
        std::optional<Pid> owner;
        // To be read again when next asked.
        bool stale = true;
        std::uint64_t askedIn = 0;
    };

    void markAllStale();
    // Stops following the directories no look has asked about for a while (a profile deleted, a
    // copy gone), so that their watches do not pile up.
    void forgetUnasked();

    Files& files_;
    EntryWatch* const watch_;
    std::optional<std::string> host_;
    std::unordered_map<std::string, Known, ViewHash, std::equal_to<>> known_;
    std::uint64_t look_ = 0;
};

}  // namespace qv
