// The update check over the real HTTP client, against a real HTTP server on loopback.

#include "linux/network/QtUrlLoader.h"

#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "core/update/UpdateChecker.h"
#include "tests/support/FakeUpdatePorts.h"
#include "tests/support/FakeUserDefaults.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtEventLoop.h"

using namespace std::chrono_literals;

namespace qv::test {
namespace {

// The server script, started once for the whole program.
class VersionServer {
public:
    VersionServer() {
        coreApplication();
        process_.setProgram(QStringLiteral("python3"));
        process_.setArguments({QStringLiteral(QV_VERSION_SERVER)});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        port_ = process_.readLine().trimmed().toInt();
    }
    ~VersionServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    QProcess process_;
    int port_ = 0;
};

VersionServer& server() {
    static VersionServer instance;
    return instance;
}

// A loopback port on which nothing listens.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

struct FetchCase {
    const char* label;
    const char* path;  // nullptr: no server at all
    const char* outcome;
};

void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.label; }

std::string describe(const UpdateChecker::Outcome& outcome) {
    if (auto* available = std::get_if<UpdateChecker::UpdateAvailable>(&outcome))
        return "updateAvailable " + available->version + " " + available->url;
    if (std::holds_alternative<UpdateChecker::UpToDate>(outcome)) return "upToDate";
    return "failed";
}

class QtUrlLoaderTest : public ::testing::TestWithParam<FetchCase> {};

TEST_P(QtUrlLoaderTest, CheckManuallyOverHttpReportsTheRightOutcome) {
    ASSERT_GT(server().port(), 0) << "the loopback server did not start";
    const auto& c = GetParam();
    const std::string url = c.path ? server().url(c.path) : "http://127.0.0.1:" + std::to_string(closedPort()) + "/";

    QtUrlLoader loader(QtUrlLoader::Limits{.transferTimeout = 1500ms});
    FakeUserDefaults defaults;
    FakeClock clock;
    FakeResources resources;
    resources.files["VERSION"] = "1.2.9\n";
    FakeUserNotifications notifications;
    FakeWorkspace workspace;
    UpdateChecker checker(UpdateCheckerPorts{defaults, clock, resources, loader, notifications, workspace},
                          UpdateEndpoints{url, "https://example.org/releases/latest"});

    std::vector<std::string> outcomes;
    checker.checkManually([&](UpdateChecker::Outcome outcome) { outcomes.push_back(describe(outcome)); });
    ASSERT_TRUE(runUntil([&] { return !outcomes.empty(); }, 10s))
        << c.label << ": no outcome within 10 seconds from " << url;
    runFor(100ms);  // a second completion would show here
    EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome}) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtUrlLoaderTest,
    ::testing::Values(FetchCase{"newer", "/newer", "updateAvailable 1.3.0 https://example.org/releases/latest"},
                      FetchCase{"same", "/same", "upToDate"}, FetchCase{"older", "/older", "upToDate"},
                      FetchCase{"404 with an HTML body", "/notfound", "failed"},
                      FetchCase{"500", "/error", "failed"}, FetchCase{"empty body", "/empty", "failed"},
                      FetchCase{"10 MB body", "/huge", "failed"},
                      FetchCase{"accepts and never answers", "/hang", "failed"},
                      FetchCase{"redirect", "/redirect", "updateAvailable 1.3.0 https://example.org/releases/latest"},
                      FetchCase{"endless redirects", "/redirect-loop", "failed"},
                      FetchCase{"no server at all", nullptr, "failed"}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(QtUrlLoaderSchemeTest, OnlyHttpAndHttpsAreFetched) {
    coreApplication();
    QtUrlLoader loader;
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/VERSION", "not a url", ""}) {
        int calls = 0;
        std::optional<std::string> body = "unset";
        loader.get(url, [&](std::optional<std::string> b) {
            ++calls;
            body = std::move(b);
        });
        runUntil([&] { return calls > 0; }, 2s);
        EXPECT_EQ(calls, 1) << url;
        EXPECT_EQ(body, std::nullopt) << url;
    }
}

}  // namespace
}  // namespace qv::test
