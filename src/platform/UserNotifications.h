#pragma once

#include <functional>
#include <string>

namespace qv {

struct NotificationRequest {
    // A later request with the same identifier replaces the notice of an earlier one.
    std::string identifier;
    std::string title;
    std::string body;
};

// The desktop's notifications.
class UserNotifications {
public:
    using Activation = std::function<void(const std::string& identifier)>;

    virtual ~UserNotifications() = default;

    // Asks to show alerts; the completion says whether that is allowed.
    virtual void requestAuthorization(std::function<void(bool granted)> completion) = 0;
    // Shows the notice at once.
    virtual void add(const NotificationRequest& request) = 0;
    // Called, on the main thread, with the identifier of a notice that the user activated.
    virtual void setActivationHandler(Activation handler) = 0;
};

}  // namespace qv
