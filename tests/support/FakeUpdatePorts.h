/*
 * Supplies the time, resource files, network and notifications from memory, as the test sets them.
 * Fetches stay open until the test answers them, whereas a request for authorization is answered
 * before the call returns.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/WallClock.h"
#include "platform/Resources.h"
#include "platform/UrlLoader.h"
#include "platform/UserNotifications.h"

namespace qv::test {

class FakeWallClock : public WallClock {
public:
    Date now() const override { return current; }
    Date current{1'800'000'000};
};

class FakeResources : public Resources {
public:
    std::optional<std::string> read(const std::string& name) const override {
        auto it = files.find(name);
        // A missing name gives nullopt, which differs from a file that is there but empty.
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::string, std::string> files;
};

// Holds each request until the test answers it.
class FakeUrlLoader : public UrlLoader {
public:
    void get(const std::string& url, Completion completion) override {
        // `requested` keeps the whole history, while `pending` shrinks with each answer.
        requested.push_back(url);
        pending.push_back(std::move(completion));
    }
    // Answers the oldest request still open.
    void answer(std::optional<std::string> body) {
        // There must be an open request, as front() on an empty vector is undefined.
        auto completion = std::move(pending.front());
        // Removed before the completion runs, so a completion that calls get() again adds to a
        // list that no longer holds its own request.
        pending.erase(pending.begin());
        completion(std::move(body));
    }

    std::vector<std::string> requested;
    std::vector<Completion> pending;
};

class FakeUserNotifications : public UserNotifications {
public:
    void requestAuthorization(std::function<void(bool)> completion) override {
        ++authorizationRequests;
        completion(granted);
    }
    void add(const NotificationRequest& request) override { posted.push_back(request); }
    void setActivationHandler(Activation handler) override { activation = std::move(handler); }

    bool granted = true;
    int authorizationRequests = 0;
    std::vector<NotificationRequest> posted;
    Activation activation;
};

}  // namespace qv::test
