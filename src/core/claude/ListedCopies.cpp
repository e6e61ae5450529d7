#include "core/claude/ListedCopies.h"

#include <algorithm>

#include "platform/RunningApplication.h"
#include "platform/Workspace.h"

namespace qv {

void ListedCopies::holdOnly(const std::vector<RunningClaude>& listed, const Listing& listAgain) {
    std::map<Pid, std::shared_ptr<RunningApplication>> next;
    std::vector<RunningClaude> opened;
    for (const RunningClaude& copy : listed) {
        const auto held = held_.find(copy.pid);
        if (held != held_.end() && held->second && !held->second->isTerminated()) {
            next[copy.pid] = held->second;
            continue;
        }
        next[copy.pid] = workspace_.runningApplication(copy.pid);
        if (next[copy.pid]) opened.push_back(copy);
    }
    if (!opened.empty()) {
        // Between the first reading and the opening the copy may have ended and its pid gone
        // to another process. What is read now, while the opened process still runs, is its own.
        const std::vector<RunningClaude> again = listAgain();
        for (const RunningClaude& copy : opened) {
            auto& app = next[copy.pid];
            const bool same = std::find(again.begin(), again.end(), copy) != again.end();
            if (!same || app->isTerminated()) app = nullptr;
        }
    }
    held_ = std::move(next);
}

std::shared_ptr<RunningApplication> ListedCopies::runningCopy(Pid pid) const {
    const auto it = held_.find(pid);
    if (it == held_.end() || !it->second || it->second->isTerminated()) return nullptr;
    return it->second;
}

}  // namespace qv
