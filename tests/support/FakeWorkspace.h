/*
 * Plays the desktop's running applications, its notifications and its opening of folders and
 * links. addApplication() hands the test the same shared object that runningApplication() gives
 * the code under test, so a change on one side shows on the other. Nothing is announced by itself:
 * ending or activating an application changes only its own fields, and the test calls post() to
 * tell the observers.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/common/ObserverList.h"
#include "platform/Workspace.h"

namespace qv::test {

// A running application under the test's control.
class FakeRunningApplication : public RunningApplication {
public:
    FakeRunningApplication(Pid pid, std::string executable) : pid_(pid), executable_(std::move(executable)) {}

    Pid pid() const override { return pid_; }
    std::optional<std::string> executablePath() const override { return executable_; }
    bool isTerminated() const override { return terminated; }
    bool terminate() override {
        ++terminateRequests;
        // The request is accepted either way, so a test can play an application that takes it and
        // keeps running.
        if (endsOnTerminate) terminated = true;
        return true;
    }
    bool forceTerminate() override {
        ++forceTerminateRequests;
        // Ends the application whatever `endsOnTerminate` says.
        terminated = true;
        return true;
    }
    bool isHidden() const override { return hidden; }
    void unhide() override {
        hidden = false;
        ++unhideRequests;
    }
    // Only counted; the workspace's `frontmost` stays as the test set it.
    void activate() override { ++activations; }

    bool terminated = false;
    bool endsOnTerminate = false;
    bool hidden = false;
    int terminateRequests = 0;
    int forceTerminateRequests = 0;
    int unhideRequests = 0;
    int activations = 0;

private:
    Pid pid_;
    std::string executable_;
};

class FakeWorkspace : public Workspace {
public:
    ObserverToken addObserver(WorkspaceEvent event, Observer observer) override {
        return observers.add({event, std::move(observer)});
    }
    void removeObserver(ObserverToken token) override { observers.remove(token); }
    std::optional<Pid> frontmostApplicationPid() const override { return frontmost; }
    std::shared_ptr<RunningApplication> runningApplication(Pid pid) override {
        // Comes before the search, so an application that the hook adds or removes already counts
        // for this lookup.
        if (beforeLookup) beforeLookup(pid);
        auto it = applications.find(pid);
        if (it == applications.end()) return nullptr;
        return it->second;
    }
    bool revealFolder(const std::string& path) override {
        revealed.push_back(path);
        return true;
    }
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }

    std::shared_ptr<FakeRunningApplication> addApplication(Pid pid, std::string executable) {
        auto app = std::make_shared<FakeRunningApplication>(pid, std::move(executable));
        // Replaces an earlier application with the same pid, though holders of the old pointer
        // keep the old object.
        applications[pid] = app;
        return app;
    }

    // Delivers a notification to every observer of its event.
    void post(const WorkspaceNotification& notification) {
        // One list holds the observers of all events, so each entry's event is compared before it
        // is called.
        observers.forEach([&notification](const auto& entry) {
            if (entry.first == notification.event) entry.second(notification);
        });
    }
    // The pid is not looked up in `applications`, so a test can also report a process that has no
    // entry there.
    void post(WorkspaceEvent event, Pid pid, std::optional<std::string> executable) {
        post(WorkspaceNotification{event, NotifiedApplication{pid, std::move(executable)}});
    }

    ObserverList<std::pair<WorkspaceEvent, Observer>> observers;
    std::map<Pid, std::shared_ptr<FakeRunningApplication>> applications;
    std::vector<std::string> revealed;
    std::vector<std::string> opened;
    std::optional<Pid> frontmost;
    // Runs at the start of every runningApplication(), so a test can change the world just then.
    std::function<void(Pid)> beforeLookup;
};

}  // namespace qv::test
