#include "core/links/LinkRouter.h"

#include <algorithm>
#include <optional>
#include <set>

namespace qv::LinkRouter {

namespace {

std::optional<Delay> activationOf(const std::map<std::string, Delay>& activations, const std::string& name) {
    const auto it = activations.find(name);
    if (it == activations.end()) return std::nullopt;
    return it->second;
}

}  // namespace

LinkRoute route(const std::vector<ProfileInfo>& infos, const std::map<std::string, Delay>& activations, Delay now,
                const ResolvedProfile& defaultProfile) {
    // Each copy once, under the first profile that claims it.
    std::vector<ResolvedProfile> running;
    std::set<Pid> seen;
    for (const auto& info : infos)
        if (info.running && info.pid && seen.insert(*info.pid).second) running.push_back(info.profile);

    if (running.empty()) return LinkRoute{LinkRoute::Kind::startDefault, defaultProfile, {}};
    if (running.size() == 1) return LinkRoute{LinkRoute::Kind::handOver, running.front(), {}};

    // The last activation of all: when its profile runs and it was recent, that copy asked.
    const auto latest = std::max_element(activations.begin(), activations.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (latest != activations.end() && now - latest->second <= recentActivation) {
        const auto asked = std::find_if(running.begin(), running.end(),
                                        [&](const ResolvedProfile& p) { return p.name == latest->first; });
        if (asked != running.end()) return LinkRoute{LinkRoute::Kind::handOver, *asked, {}};
    }

    std::stable_sort(running.begin(), running.end(), [&](const ResolvedProfile& a, const ResolvedProfile& b) {
        // Later first; never seen active after every one that was.
        return activationOf(activations, a.name).value_or(Delay::min()) >
               activationOf(activations, b.name).value_or(Delay::min());
    });
    return LinkRoute{LinkRoute::Kind::ask, {}, std::move(running)};
}

}  // namespace qv::LinkRouter
