// A test program for the desktop test of the Settings and About tabs: the Manage window with the
// real backends of those tabs (the HTTP loader, the autostart entry, the defaults file, real
// alerts) and fakes for the Profiles tab. It records what reaches the rest of the agent (a tag
// style change, an opened address) as lines in an events file.
//
//   manage_tabs_desktop_app <version URL> <config folder> <program for the entry> <events file>

#include <QApplication>

#include <fstream>
#include <iostream>

#include "core/manage/LaunchAtLogin.h"
#include "core/profiles/ProfileStore.h"
#include "core/tags/WindowOverlayPosition.h"
#include "core/update/UpdateChecker.h"
#include "linux/network/QtUrlLoader.h"
#include "linux/system/ExecutableResources.h"
#include "linux/system/JsonUserDefaults.h"
#include "linux/system/QtMainQueue.h"
#include "linux/system/SystemClock.h"
#include "linux/system/XdgAutostartLoginItems.h"
#include "tests/support/ClaudeControlHarness.h"
#include "tests/support/FakeStatusItem.h"
#include "tests/support/FakeUpdatePorts.h"
#include "tests/support/SystemFiles.h"
#include "ui/manage/ManageWindowController.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/dialogs/QtOpenPanel.h"

namespace {

class Events {
public:
    explicit Events(std::string path) : path_(std::move(path)) {}
    void record(const std::string& line) const { std::ofstream(path_, std::ios::app) << line << std::endl; }

private:
    std::string path_;
};

class RecordingWorkspace : public qv::test::FakeWorkspace {
public:
    explicit RecordingWorkspace(const Events& events) : events_(events) {}
    bool openURL(const std::string& url) override {
        events_.record("opened " + url);
        return true;
    }

private:
    const Events& events_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " <version URL> <config folder> <program> <events file>\n";
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillvesper-tabs"));
    QApplication::setQuitOnLastWindowClosed(false);
    const std::filesystem::path config = argv[2];
    const Events events(argv[4]);

    using namespace qv;
    test::ClaudeControlHarness harness;
    ProfileStore& store = harness.store;
    test::FakeAppearance appearance;
    QtAlertPresenter alerts;
    QtOpenPanel openPanel;
    QtMainQueue mainQueue;
    RecordingWorkspace workspace(events);
    JsonUserDefaults defaults(config / "quillvesper" / "defaults.json");
    SystemClock clock;
    ExecutableResources resources;
    QtUrlLoader loader;
    test::FakeUserNotifications notifications;
    UpdateChecker checker(UpdateCheckerPorts{defaults, clock, resources, loader, notifications, workspace},
                          UpdateEndpoints{argv[1], "https://example.org/releases/latest"});
    XdgAutostartLoginItems loginItems(config / "autostart" / "quillvesper.desktop", argv[3]);
    LaunchAtLogin launchAtLogin(loginItems);
    WindowOverlayPosition tagStyle(defaults);

    ManageWindowController controller(ManageWindowPorts{store, harness.claude, workspace, mainQueue, appearance,
                                                        alerts, openPanel, launchAtLogin, checker, tagStyle,
                                                        "https://example.org/quillvesper"});
    controller.setOnOverlayStyleChanged([&events] { events.record("overlayStyleChanged"); });
    controller.update({});
    controller.show(ManageWindow::Tab::settings);
    events.record("ready");
    return QApplication::exec();
}
