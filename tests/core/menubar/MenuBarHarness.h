#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/menubar/AppDelegate.h"
#include "core/menubar/MenuBarIcon.h"
#include "core/profiles/ProfileColor.h"
#include "core/profiles/ProfileStore.h"
#include "tests/support/ClaudeControlHarness.h"
#include "tests/support/FakeManageWindow.h"
#include "tests/support/FakeStatusItem.h"
#include "tests/support/SystemFiles.h"

namespace qv::test {

using namespace std::chrono_literals;

inline constexpr int cancelResponse = firstButtonResponse + 1;

// The controller over fakes: a real profile store on a temporary home and a real
// ClaudeControl and LiveState over the process table, workspace and launcher
// fakes. A launch starts a pretend copy (with a window) in the process table.
struct MenuBarHarness : ClaudeControlHarness {
    FakeStatusItem statusItem;
    FakeAppearance appearance;
    FakeManageWindow manageWindow;
    std::string binary = installClaude();
    Pid nextPid = 100;

    // What the seams and the ports were asked to do, in order.
    std::vector<std::string> events;
    std::vector<std::vector<ProfileInfo>> overlayUpdates;
    int visibilityRefreshes = 0;

    std::shared_ptr<AppDelegate> controller;

    MenuBarHarness() {
        launcher.onLaunch = [this](const LaunchRecord& launch) {
            events.push_back("launch");
            startCopy(launch.executable, launch.arguments);
        };
    }

    AppDelegateSeams seams() {
        AppDelegateSeams s;
        s.updateWindowOverlays = [this](const std::vector<ProfileInfo>& infos) {
            overlayUpdates.push_back(infos);
        };
        s.updateOverlayVisibility = [this] { ++visibilityRefreshes; };
        s.removeAllWindowOverlays = [this] { events.push_back("remove tags"); };
        s.checkAutomaticallyIfDue = [this] { events.push_back("update check"); };
        return s;
    }

    void create() {
        controller = AppDelegate::create(
            {statusItem, alerts, application, appearance, workspace, manageWindow, mainQueue, store, claude},
            seams());
    }

    // Creates the controller and runs the start-up sequence. Unless told
    // otherwise, a start-up picker is answered with Cancel.
    void start(bool cancelPicker = true) {
        if (cancelPicker && processes.processes.empty()) alerts.answers.push_back({cancelResponse, {}});
        create();
        controller->applicationDidFinishLaunching();
    }

    ResolvedProfile profile(const std::string& name) {
        if (name == "default") return store.defaultProfile();
        for (const auto& p : store.loadAll())
            if (p.name == name) return p;
        return store.create(name, std::nullopt, std::nullopt);
    }

    // A copy that, unless told otherwise, ends on the quit request and leaves the process table.
    class Copy : public FakeRunningApplication {
    public:
        Copy(Pid pid, std::string executable, FakeProcessTable& table)
            : FakeRunningApplication(pid, std::move(executable)), table_(table) {
            endsOnTerminate = true;
        }
        bool terminate() override {
            FakeRunningApplication::terminate();
            if (terminated) table_.remove(pid());
            return true;
        }

    private:
        FakeProcessTable& table_;
    };

    std::shared_ptr<FakeRunningApplication> startCopy(const std::string& executable,
                                                      const std::vector<std::string>& arguments) {
        const Pid pid = nextPid++;
        processes.add(pid, executable, arguments);
        // Each copy holds its data directory's lock, as Claude Desktop does.
        std::optional<std::string> dataDir;
        for (const auto& argument : arguments)
            if (argument.starts_with("--user-data-dir=")) dataDir = argument.substr(16);
        writeLock(dataDir, pid);
        accessibility.addWindow(pid);
        auto copy = std::make_shared<Copy>(pid, executable, processes);
        workspace.applications[pid] = copy;
        return copy;
    }

    // A running copy of the profile, as if started from outside the agent.
    std::shared_ptr<FakeRunningApplication> run(const std::string& name) {
        const ResolvedProfile p = profile(name);
        std::vector<std::string> arguments;
        if (name != "default") arguments.push_back("--user-data-dir=" + p.appDir);
        return startCopy(binary, arguments);
    }

    // The copy ends: it leaves the process table and reports itself terminated.
    void exit(const std::shared_ptr<FakeRunningApplication>& app) {
        processes.remove(app->pid());
        app->terminated = true;
    }

    LiveState& liveState() { return controller->liveState(); }

    std::optional<ProfileInfo> info(const std::string& name) const {
        for (const auto& i : controller->currentInfos())
            if (i.profile.name == name) return i;
        return std::nullopt;
    }
    bool isRunning(const std::string& name) const {
        const auto i = info(name);
        return i && i->running;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& i : controller->currentInfos()) result.push_back(i.profile.name);
        return result;
    }

    // The profile each launch was for: "default" for the untouched install, else
    // the data directory's profile.
    std::vector<std::string> launchedProfiles() {
        std::vector<std::string> result;
        for (const auto& launch : launcher.launches) {
            if (launch.arguments.empty()) {
                result.push_back("default");
                continue;
            }
            for (const auto& p : store.loadAll())
                if (launch.arguments.front() == "--user-data-dir=" + p.appDir) result.push_back(p.name);
        }
        return result;
    }

    void choose(const MenuItem& item, bool alongside = false) { statusItem.choose(item, alongside); }

    // Opens the menu like a person and returns the profile item for the name.
    MenuItem profileItem(const std::string& name) {
        for (const auto& item : statusItem.open())
            if (item.action == MenuAction::pick && item.representedObject == name) return item;
        ADD_FAILURE() << "no profile item for " << name;
        return {};
    }
    MenuItem closeItem(const std::string& name) {
        for (const auto& item : statusItem.open())
            if (item.submenu)
                for (const auto& sub : *item.submenu)
                    if (sub.representedObject == name) return sub;
        ADD_FAILURE() << "no close item for " << name;
        return {};
    }
    MenuItem itemTitled(const std::string& title) {
        for (const auto& item : statusItem.open())
            if (item.title == title) return item;
        ADD_FAILURE() << "no item " << title;
        return {};
    }

    // Shapes a collision: a second profile file that names another's code directory.
    void writeProfileFile(const std::string& name, const std::string& code, const std::string& desktop) {
        std::ofstream(store.root() + "/" + name + ".json")
            << R"({"paths": {"code": ")" << code << R"(", "desktop": ")" << desktop << R"("}})";
    }
};

}  // namespace qv::test
