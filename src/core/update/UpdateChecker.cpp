/*
 * Fetches the published version, compares it with the bundled one and reports a newer release.
 * Manual and automatic checks share fetchLatestVersion, which turns every unusable answer into an
 * empty result. Manual callers are gathered in waiting_, so one request answers them all;
 * automatic checks stay outside that list and speak up only through a notification. The callbacks
 * capture a plain this, so the checker must outlive its requests and the activation handler.
 */
#include "core/update/UpdateChecker.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/common/Utf8.h"
#include "platform/WallClock.h"
#include "platform/Resources.h"
#include "platform/UrlLoader.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"
#include "platform/Workspace.h"

namespace qv {

namespace {

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

// Compares directly because std::isspace depends on the locale and is undefined for the negative
// values that UTF-8 bytes can have as char.
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Without white space around it, nor a byte-order mark before it (some editors start a UTF-8
// file with one).
std::string trimmed(const std::string& text) {
    // The mark is skipped only at the very start. Text that is all white space ends with begin
    // equal to end and gives an empty string.
    std::size_t begin = text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0, end = text.size();
    while (begin < end && isWhiteSpace(text[begin])) ++begin;
    while (end > begin && isWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// One piece of a version: an integer of any size, kept as its sign and its digits without
// leading zeros, so that no published text can overflow the comparison.
struct VersionNumber {
    bool negative = false;
    std::string digits;  // empty for zero
};

// "007" becomes the digits "7" and "+0" becomes zero, while a lone sign, an empty piece or "1a"
// gives nothing.
std::optional<VersionNumber> parseNumber(const std::string& piece) {
    std::size_t i = 0;
    VersionNumber number;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) number.negative = piece[i++] == '-';
    if (i == piece.size()) return std::nullopt;
    for (std::size_t k = i; k < piece.size(); ++k)
        if (piece[k] < '0' || piece[k] > '9') return std::nullopt;
    while (i < piece.size() && piece[i] == '0') ++i;
    number.digits = piece.substr(i);
    if (number.digits.empty()) number.negative = false;  // -0 is 0
    return number;
}

// Empty or non-numeric pieces are dropped, not counted as zero, so later ones move up: "1.x.3"
// gives 1 and 3.
std::vector<VersionNumber> versionNumbers(const std::string& text) {
    std::vector<VersionNumber> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t stop = std::min(text.find('.', start), text.size());
        if (stop > start) {
            if (auto number = parseNumber(text.substr(start, stop - start))) numbers.push_back(std::move(*number));
        }
        start = stop + 1;
    }
    return numbers;
}

// Negative, zero or positive as a is smaller than, equal to or greater than b.
int compare(const VersionNumber& a, const VersionNumber& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    int magnitude = 0;
    // Without leading zeros the longer number is the larger, so 9 is below 10; at equal length,
    // text order is numeric order.
    if (a.digits.size() != b.digits.size())
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    else
        magnitude = a.digits.compare(b.digits) < 0 ? -1 : (a.digits == b.digits ? 0 : 1);
    // Between two negatives the larger magnitude is the smaller number: -5 against -3 turns 1 into
    // -1.
    return a.negative ? -magnitude : magnitude;
}

}  // namespace

UpdateChecker::UpdateChecker(UpdateCheckerPorts ports, UpdateEndpoints endpoints)
    : ports_(ports), endpoints_(std::move(endpoints)) {
    ports_.notifications.setActivationHandler([this](const std::string& identifier) {
        if (identifier == kNotificationIdentifier) ports_.workspace.openURL(endpoints_.releaseURL);
    });
}

bool UpdateChecker::automaticCheckEnabled() const {
    return ports_.defaults.boolean(kAutomaticCheckEnabledKey).value_or(true);
}

void UpdateChecker::setAutomaticCheckEnabled(bool enabled) { ports_.defaults.set(kAutomaticCheckEnabledKey, enabled); }

std::string UpdateChecker::currentVersion() const {
    const auto text = ports_.resources.read("VERSION");
    // "unknown" holds no numeric piece, so isNewer treats it as zero and a published 0.1 counts as
    // newer.
    return text ? trimmed(*text) : "unknown";
}

std::string UpdateChecker::commitSHA() const {
    const auto text = ports_.resources.read("COMMIT");
    return text ? trimmed(*text) : "";
}

std::string UpdateChecker::displayVersion() const {
    const std::string commit = commitSHA();
    return commit.empty() ? currentVersion() : currentVersion() + " (" + commit + ")";
}

// The first differing piece decides, and missing pieces count as zero: 1.10 is newer than 1.9, but
// 1.2.0 is not newer than 1.2.
bool UpdateChecker::isNewer(const std::string& candidate, const std::string& reference) {
    const auto a = versionNumbers(candidate);
    const auto b = versionNumbers(reference);
    const VersionNumber zero;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int order = compare(i < a.size() ? a[i] : zero, i < b.size() ? b[i] : zero);
        if (order != 0) return order > 0;
    }
    return false;
}

std::string UpdateChecker::notificationTitle(const std::string& version) {
    return "quillvesper " + version + " is available";
}

void UpdateChecker::fetchLatestVersion(std::function<void(std::optional<std::string>)> completion) {
    ports_.urlLoader.get(endpoints_.versionURL,
                         [completion = std::move(completion)](std::optional<std::string> body) {
                             if (!body || !isValidUtf8(*body)) return completion(std::nullopt);
                             std::string version = trimmed(*body);
                             if (version.empty()) return completion(std::nullopt);
                             completion(std::move(version));
                         });
}

void UpdateChecker::checkManually(std::function<void(Outcome)> completion) {
    {
        std::lock_guard lock(waitingMutex_);
        waiting_.push_back(std::move(completion));
        // Tested under the same lock as the insertion, so among simultaneous callers only the one
        // that found the list empty starts a request.
        if (waiting_.size() > 1) return;  // joins the check that runs
    }
    fetchLatestVersion([this](std::optional<std::string> version) {
        Outcome outcome = Failed{};
        if (version)
            outcome = isNewer(*version, currentVersion()) ? Outcome(UpdateAvailable{*version, endpoints_.releaseURL})
                                                          : Outcome(UpToDate{});
        std::vector<std::function<void(Outcome)>> waiting;
        {
            std::lock_guard lock(waitingMutex_);
            // Emptying the list under the lock and calling outside it lets a completion call
            // checkManually again, which then starts a fresh check.
            waiting.swap(waiting_);
        }
        for (const auto& completion : waiting) completion(outcome);
    });
}

bool UpdateChecker::checking() const {
    std::lock_guard lock(waitingMutex_);
    return !waiting_.empty();
}

void UpdateChecker::checkAutomaticallyIfDue() {
    if (!automaticCheckEnabled()) return;
    const Date last = ports_.defaults.date(kLastCheckDateKey).value_or(Date{-1e300});  // the distant past
    const Date now = ports_.clock.now();
    // Without a stored date the difference is enormous and the check is due. A stored date in the
    // future gives a negative difference, so nothing runs until the clock has passed it by more
    // than the interval.
    if (!(now.secondsSince1970 - last.secondsSince1970 > kCheckInterval)) return;
    // Stored before fetching: a check that fails counts as done for the day too.
    ports_.defaults.set(kLastCheckDateKey, now);
    fetchLatestVersion([this](std::optional<std::string> version) {
        if (version && isNewer(*version, currentVersion())) postAvailableNotification(*version);
    });
}

void UpdateChecker::postAvailableNotification(const std::string& version) {
    // Permission is requested only once there is something to announce. After a refusal the
    // version is not posted, and the next attempt waits for the next due check.
    ports_.notifications.requestAuthorization([this, version](bool granted) {
        if (!granted) return;
        ports_.notifications.add(NotificationRequest{kNotificationIdentifier, notificationTitle(version), kNotificationBody});
    });
}

}  // namespace qv
