// The update notice through a real notification server: dunst on the virtual desktop's private
// session bus, with a rule that records every notice it shows.

#include "linux/notifications/DBusUserNotifications.h"

#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/update/UpdateChecker.h"
#include "tests/support/FakeUpdatePorts.h"
#include "tests/support/FakeUserDefaults.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/FileText.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace qv::test {
namespace {

// Tests desktop notices against a running dunst instead of a fake. Dunst starts the server with a
// rule that runs a small script for each notice, and the tests read the resulting log back.
// PrivateBus supplies a bus without a notification server, which the permission test needs for its
// negative case. The remaining test feeds versions to an UpdateChecker through a fake loader and
// follows each notice to the server and back to the workspace. Starting the process is not enough:
// the tests must also wait until dunst owns this bus name.
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// A closing newline adds no empty element: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Runs a dunstctl command and returns its trimmed output.
std::string dunstctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    // Failure is returned as text, so the caller's comparison fails and shows it. Successful
    // commands without output return an empty string.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return "dunstctl failed";
    return process.readAllStandardOutput().trimmed().toStdString();
}

// dunst with notices that never time out; each notice of the agent's is recorded as
// "<dunst's id>|<summary>|<body>" in the log.
class Dunst {
public:
    // On the session bus, or on the bus at `busAddress`.
    explicit Dunst(const QString& busAddress = {}) {
        const auto script = dir_.path() / "record.sh";
        // dunst passes the application name, summary and body as the first three arguments, so $2
        // and $3 are the texts wanted. The doubled backslash leaves the newline escape for the
        // shell's printf to interpret.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$DUNST_ID\" \"$2\" \"$3\" >> '"
                              << log().string() << "'\n";
        // dunst runs the script as a program, which needs the execute bit.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // With timeout 0 a notice stays up until it is replaced or closed, so the count and the
        // action later in the test cannot race with its expiry.
        std::ofstream(dir_.path() / "dunstrc") << "[global]\n    timeout = 0\n"
                                               << "[record]\n    appname = quillvesper\n    script = "
                                               << script.string() << "\n";
        process_.setProgram(QStringLiteral("dunst"));
        process_.setArguments({QStringLiteral("-config"), QString::fromStdString((dir_.path() / "dunstrc").string())});
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        if (!busAddress.isEmpty()) {
            // setProcessEnvironment replaces the whole environment, so it starts from a copy of
            // the current one and changes only the bus address.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            process_.setProcessEnvironment(environment);
        }
        process_.start();
    }
    // Asks dunst to end and kills it only when it has not done so within 5 seconds, so no server
    // is left holding the bus name for the next test.
    ~Dunst() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // True once the process runs, which is earlier than when it can take notices; callers wait for
    // the bus name as well.
    bool started() { return process_.waitForStarted(10000); }
    std::filesystem::path log() const { return dir_.path() / "shown.log"; }
    std::vector<std::string> shown() const { return lines(readFile(log())); }

private:
    // Outlives process_, which is declared after it, so the script and log are there until dunst
    // has ended.
    TempDir dir_;
    QProcess process_;
};

// A bus of the test's own on which no service can be started on demand.
class PrivateBus {
public:
    PrivateBus() {
        // The configuration names no service directory, which is why nothing can be started on
        // demand. The socket is created inside the temporary directory.
        std::ofstream(dir_.path() / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" << dir_.str() << "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // Without forking, the daemon stays this object's child and can be terminated by it. The
        // address is printed on descriptor 1, where readLine() picks it up.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--config-file=") + QString::fromStdString((dir_.path() / "bus.conf").string())});
        if (daemon_.waitForStarted(10000))
            while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
            }
        // Empty when the daemon did not start or printed nothing, which the test checks first.
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        // Qt keeps a named connection until it is disconnected by that name, so it is dropped
        // before the daemon behind it stops.
        QDBusConnection::disconnectFromBus(QStringLiteral("qv-private-bus"));
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }
    // Repeated calls give the same connection, because Qt looks it up by name.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address_, QStringLiteral("qv-private-bus")); }

private:
    TempDir dir_;
    QProcess daemon_;
    QString address_;
};

TEST(DBusUserNotificationsAuthorizationTest, GrantedOnlyWhileANotificationServerIsThere) {
    coreApplication();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon gave no address";
    QDBusConnection connection = bus.connection();
    ASSERT_TRUE(connection.isConnected()) << "no connection to " << bus.address().toStdString();
    DBusUserNotifications notifications(connection);
    std::vector<bool> answers;
    notifications.requestAuthorization([&](bool granted) { answers.push_back(granted); });
    // The answer is checked without running the event loop, so the callback must come during the
    // request itself.
    EXPECT_EQ(answers, std::vector<bool>{false}) << "granted without a notification server";

    Dunst dunst(bus.address());
    ASSERT_TRUE(dunst.started()) << "dunst did not start";
    ASSERT_TRUE(runUntil([&] { return connection.interface()->isServiceRegistered(kService).value(); }, 10s))
        << "dunst did not take the name on the private bus within 10 seconds";
    notifications.requestAuthorization([&](bool granted) { answers.push_back(granted); });
    // The same object answers differently the second time, so permission has to be looked up on
    // each request and not remembered.
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

// Puts a real notification server behind an UpdateChecker whose other ports are fakes. SetUp must
// succeed before a notice is sent, since it is what waits for dunst to take the name.
class DBusUserNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        coreApplication();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus; run on the virtual desktop";
        ASSERT_TRUE(dunst.started()) << "dunst did not start";
        QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
        ASSERT_TRUE(runUntil([&] { return daemon->isServiceRegistered(kService).value(); }, 10s))
            << "dunst did not take the name " << kService.toStdString() << " within 10 seconds";
        resources.files["VERSION"] = "1.2.9\n";
    }

    // One automatic check that finds `published`, a day after the previous one.
    void checkFinding(const std::string& published) {
        // One second more than the 86400 of a day. The clock is moved on at every call, so each
        // check in a test is due again.
        clock.current.secondsSince1970 += 86401;
        checker.checkAutomaticallyIfDue();
        // An ASSERT here leaves only this helper, and the calling test goes on to its own waits.
        ASSERT_EQ(loader.pending.size(), 1u) << "the automatic check did not fetch";
        loader.answer(published);
    }

    Dunst dunst;
    FakeUserDefaults defaults;
    FakeWallClock clock;
    FakeResources resources;
    FakeUrlLoader loader;
    FakeWorkspace workspace;
    DBusUserNotifications notifications;
    // Declared last because it is built from the members above, and so it is also destroyed before
    // them.
    UpdateChecker checker{UpdateCheckerPorts{defaults, clock, resources, loader, notifications, workspace},
                          UpdateEndpoints{"https://example.org/VERSION", "https://example.org/releases/latest"}};
};

std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += item + "\n";
    return text;
}

TEST_F(DBusUserNotificationsTest, ALaterNoticeReplacesTheEarlierAndActivatingItOpensTheReleasePage) {
    bool granted = false;
    notifications.requestAuthorization([&](bool g) { granted = g; });
    EXPECT_TRUE(granted) << "a running notification server counts as permission";

    checkFinding("1.3");
    ASSERT_TRUE(runUntil([&] { return dunst.shown().size() == 1; }, 10s))
        << "dunst did not show the first notice; shown:\n" << join(dunst.shown());
    const auto first = dunst.shown()[0];
    // The log line starts with dunst's id, so for "5|summary|body" this takes "5". The number
    // itself is dunst's choice, so the test compares against it and never fixes it.
    const std::string id = first.substr(0, first.find('|'));
    EXPECT_EQ(first, id + "|quillvesper 1.3 is available|Click to view the release notes.");

    checkFinding("1.4");
    ASSERT_TRUE(runUntil([&] { return dunst.shown().size() == 2; }, 10s))
        << "dunst did not show the second notice; shown:\n" << join(dunst.shown());
    // Carrying the first notice's id is the proof of replacement; a separate notice would have got
    // an id of its own.
    EXPECT_EQ(dunst.shown()[1], id + "|quillvesper 1.4 is available|Click to view the release notes.")
        << "the second notice did not take the first one's place";
    // Asks dunst itself, since the log keeps both lines and cannot tell how many notices are still
    // on screen.
    EXPECT_EQ(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}), "1");

    // Showing a notice must not open the page by itself; only the action below may.
    EXPECT_TRUE(workspace.opened.empty());
    // Triggers the default action of the notice on top, as a click would. The command prints
    // nothing when it succeeds, so the empty string rules out "dunstctl failed".
    EXPECT_EQ(dunstctl({QStringLiteral("action"), QStringLiteral("0")}), "");
    // The action comes back from dunst as a D-Bus signal, which is delivered only while the event
    // loop runs.
    ASSERT_TRUE(runUntil([&] { return !workspace.opened.empty(); }, 10s))
        << "invoking the notice's default action opened nothing";
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://example.org/releases/latest"});
}

}  // namespace
}  // namespace qv::test
