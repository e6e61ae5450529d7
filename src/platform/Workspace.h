#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Pid.h"
#include "platform/RunningApplication.h"

namespace qv {

enum class WorkspaceEvent { didLaunch, didTerminate, didActivate, didHide, didUnhide };

// The application a workspace notification is about.
struct NotifiedApplication {
    Pid pid = 0;
    std::optional<std::string> executablePath;
};

struct WorkspaceNotification {
    WorkspaceEvent event = WorkspaceEvent::didLaunch;
    std::optional<NotifiedApplication> application;
};

using ObserverToken = std::uint64_t;

class Workspace {
public:
    using Observer = std::function<void(const WorkspaceNotification&)>;

    virtual ~Workspace() = default;

    // Observers are called on the main thread.
    virtual ObserverToken addObserver(WorkspaceEvent event, Observer observer) = 0;
    virtual void removeObserver(ObserverToken token) = 0;

    // The main process of the application whose window is active now; nothing when none is
    // known (or the platform cannot tell).
    virtual std::optional<Pid> frontmostApplicationPid() const { return std::nullopt; }

    // The running application whose main process has this id; null when none.
    virtual std::shared_ptr<RunningApplication> runningApplication(Pid pid) = 0;

    // Opens a file viewer on the folder, selecting nothing. False when it could not.
    virtual bool revealFolder(const std::string& path) = 0;
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace qv
