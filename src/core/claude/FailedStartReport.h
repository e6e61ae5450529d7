#pragma once

#include <string>

#include "core/claude/FailedStart.h"
#include "platform/Alert.h"
#include "platform/UserNotifications.h"

namespace qv {

// The words a failed start is told in: an alert where the user asked for the start (the menu,
// the Manage window, the start-up picker), a notification otherwise.
class FailedStartReport {
public:
    static constexpr const char* notificationIdentifier = "quillvesper-start-failed";

    static std::string title(const FailedStart& failed);
    // How it failed, then what it last wrote to standard error.
    static std::string explanation(const FailedStart& failed);
    // Both, as a command says them on standard error.
    static std::string commandText(const FailedStart& failed);
    static AlertDescription alert(const FailedStart& failed);
    static NotificationRequest notification(const FailedStart& failed);
};

}  // namespace qv
