#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv {

class WallClock;
class Resources;
class UrlLoader;
class UserDefaults;
class UserNotifications;
class Workspace;

// Where the published version and the latest release live; fixed when the agent is built.
struct UpdateEndpoints {
    std::string versionURL;
    std::string releaseURL;
};

struct UpdateCheckerPorts {
    UserDefaults& defaults;
    WallClock& clock;
    Resources& resources;
    UrlLoader& urlLoader;
    UserNotifications& notifications;
    Workspace& workspace;
};

// Compares the agent's own version with the published one: automatically at most once a day at
// start-up, posting a notification when a newer one exists, and on request, reporting an outcome.
class UpdateChecker {
public:
    struct UpdateAvailable {
        std::string version;
        std::string url;
        friend bool operator==(const UpdateAvailable&, const UpdateAvailable&) = default;
    };
    struct UpToDate {
        friend bool operator==(const UpToDate&, const UpToDate&) = default;
    };
    struct Failed {
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Outcome = std::variant<UpdateAvailable, UpToDate, Failed>;

    static constexpr const char* kAutomaticCheckEnabledKey = "AutomaticUpdateCheckEnabled";
    static constexpr const char* kLastCheckDateKey = "LastUpdateCheckDate";
    static constexpr const char* kNotificationIdentifier = "quillvesper-update-available";
    static constexpr double kCheckInterval = 86400;  // seconds

    // Installs the handler that opens the release page when the notice is activated.
    UpdateChecker(UpdateCheckerPorts ports, UpdateEndpoints endpoints);

    bool automaticCheckEnabled() const;
    void setAutomaticCheckEnabled(bool enabled);

    // The "VERSION" resource, trimmed (of a byte-order mark too, as the published version is);
    // "unknown" when it cannot be read.
    std::string currentVersion() const;
    // The version, followed by the source revision in parentheses when there is one.
    std::string displayVersion() const;

    // The completion may run on any thread. One check on request runs at a time: asked again
    // while one runs, no second request starts and the completion receives that one's outcome.
    void checkManually(std::function<void(Outcome)> completion);
    // Whether a check on request runs now.
    bool checking() const;
    void checkAutomaticallyIfDue();

    // Whether candidate is a later version than reference, comparing the numbers between full
    // stops one by one; a piece that is not a number is left out, a missing one counts as 0.
    static bool isNewer(const std::string& candidate, const std::string& reference);

    static std::string notificationTitle(const std::string& version);
    static constexpr const char* kNotificationBody = "Click to view the release notes.";

    const UpdateEndpoints& endpoints() const { return endpoints_; }

private:
    std::string commitSHA() const;
    void fetchLatestVersion(std::function<void(std::optional<std::string>)> completion);
    void postAvailableNotification(const std::string& version);

    UpdateCheckerPorts ports_;
    UpdateEndpoints endpoints_;
    // The completions waiting for the check on request that runs; empty when none runs.
    mutable std::mutex waitingMutex_;
    std::vector<std::function<void(Outcome)>> waiting_;
};

}  // namespace qv
