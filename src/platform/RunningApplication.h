#pragma once

#include <optional>
#include <string>

#include "platform/Pid.h"

namespace qv {

// One running application, addressed by its main process. An implementation
// holds the process itself, so a pid later reused by another process is never
// signalled.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    virtual Pid pid() const = 0;
    virtual std::optional<std::string> executablePath() const = 0;
    virtual bool isTerminated() const = 0;
    // The normal quit request.
    virtual bool terminate() = 0;
    // The forced termination.
    virtual bool forceTerminate() = 0;
    virtual bool isHidden() const = 0;
    virtual void unhide() = 0;
    // Brings the application to the front.
    virtual void activate() = 0;
};

}  // namespace qv
