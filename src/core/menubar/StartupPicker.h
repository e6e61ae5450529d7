#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/common/LifetimeToken.h"
#include "platform/ProfileInfo.h"
#include "platform/Alert.h"
#include "platform/MainQueue.h"

namespace qv {

class ClaudeControl;
class LiveState;

// Asked once at start-up when nothing runs: which profiles to start, with the
// last-active one ticked in advance.
class StartupPicker {
public:
    StartupPicker(AlertPresenter& alerts, LiveState& liveState, ClaudeControl& claude, MainQueue& mainQueue);
    StartupPicker(const StartupPicker&) = delete;
    StartupPicker& operator=(const StartupPicker&) = delete;

    // Returns once the alert has been answered; with an empty list nothing is shown. While
    // Claude Desktop is not installed, the user is told so first and may locate it; the
    // picker follows once it is found.
    void show(std::vector<ProfileInfo> infos);

    // One box per profile, the first at the top (frames have a bottom-left origin).
    static AlertDescription describe(const std::vector<ProfileInfo>& infos,
                                     const std::string& lastActiveName);

    // Shown in the picker's place while Claude Desktop is not installed.
    static AlertDescription describeNotFound();

    static constexpr double rowWidth = 240;
    static constexpr double rowHeight = 22;
    static constexpr Delay reconcileDelay{300};

private:
    AlertPresenter& alerts_;
    LiveState& liveState_;
    ClaudeControl& claude_;
    MainQueue& mainQueue_;
    LifetimeToken<StartupPicker> lifetime_;
};

}  // namespace qv
