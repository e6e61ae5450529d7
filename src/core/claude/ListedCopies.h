#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/claude/RunningClaude.h"

namespace qv {

class RunningApplication;
class Workspace;

// The running application of every copy in the latest listing, held from the moment the copy
// was listed. A quit is sent only through what is held here: once a copy has ended, its pid
// may soon name an unrelated process, and a pid looked up again later would reach that one.
class ListedCopies {
public:
    using Listing = std::function<std::vector<RunningClaude>()>;

    explicit ListedCopies(Workspace& workspace) : workspace_(workspace) {}

    // Holds every listed copy and lets go of the others. A copy held already and still running
    // is kept as it is. For a copy seen for the first time its application is opened now,
    // after the listing read the process table; so `listAgain` is asked once more, and the
    // application is kept only if that process still lists as the same copy while it runs.
    void hold(const std::vector<RunningClaude>& listed, const Listing& listAgain);

    // The listed copy's application while it runs; null when it could not be held, was not
    // listed, or has ended since.
    std::shared_ptr<RunningApplication> runningCopy(Pid pid) const;

private:
    Workspace& workspace_;
    std::map<Pid, std::shared_ptr<RunningApplication>> held_;
};

}  // namespace qv
