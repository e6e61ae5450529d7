// The update check over the real HTTP client, against a real HTTP server on loopback.

#include "linux/network/QtUrlLoader.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "core/update/UpdateChecker.h"
#include "tests/support/FakeUpdatePorts.h"
#include "tests/support/FakeUserDefaults.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace qv::test {
namespace {

// The server script, started once for the whole program, over plain HTTP and over TLS with a
// certificate made for the run that no authority vouches for.
class VersionServer {
public:
    // Makes the certificate, starts the script and reads its two ports. Each early return leaves
    // both ports at 0, so a failed start shows through running() and the tests stop at their first
    // assertion instead of in the constructor.
    VersionServer() {
        coreApplication();
        const QString key = QString::fromStdString((dir_.path() / "key.pem").string());
        certificate_ = QString::fromStdString((dir_.path() / "certificate.pem").string());
        if (QProcess::execute(QStringLiteral("openssl"),
                              {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                               "-keyout", key, "-out", certificate_, "-days", "1", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
            return;
        process_.setProgram(QStringLiteral("python3"));
        process_.setArguments({QStringLiteral(QV_VERSION_SERVER), certificate_, key});
        // Standard output stays readable here because the ports arrive on it, while the script's
        // errors go straight to the test's own error output.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) return;
        // The script prints one port per line, the plain one first and the TLS one second, so this
        // order has to match it.
        for (int* port : {&port_, &tlsPort_}) {
            // Output may arrive in pieces, so it waits until a whole line is there. If the wait
            // fails, the line read is empty, toInt() gives 0 and running() stays false.
            while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
            }
            *port = process_.readLine().trimmed().toInt();
        }
    }
    // The process is waited for after the kill, so it is gone before the QProcess object is
    // destroyed.
    ~VersionServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool running() const { return port_ > 0 && tlsPort_ > 0; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string tlsUrl(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(tlsPort_) + path;
    }
    const QString& certificate() const { return certificate_; }

private:
    // Declared before process_ and so destroyed after it: the key and certificate stay on disk as
    // long as the server may run.
    TempDir dir_;
    QString certificate_;
    QProcess process_;
    int port_ = 0;
    int tlsPort_ = 0;
};

// Starts the server on the first call, so a run of tests that never ask for it needs neither
// openssl nor python3.
VersionServer& server() {
    static VersionServer instance;
    return instance;
}

// A loopback port on which nothing listens.
int closedPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free one. It has to be read before close(), after which the
    // socket has no port.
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

// GoogleTest finds this by its name and argument type, and prints the label instead of the
// struct's raw bytes.
void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.label; }

// Turns an outcome into text so that a row can state it as a literal and a mismatch reads clearly.
// Whatever is neither an available update nor up to date counts as "failed".
std::string describe(const UpdateChecker::Outcome& outcome) {
    if (auto* available = std::get_if<UpdateChecker::UpdateAvailable>(&outcome))
        return "updateAvailable " + available->version + " " + available->url;
    if (std::holds_alternative<UpdateChecker::UpToDate>(outcome)) return "upToDate";
    return "failed";
}

class QtUrlLoaderTest : public ::testing::TestWithParam<FetchCase> {};

TEST_P(QtUrlLoaderTest, CheckManuallyOverHttpReportsTheRightOutcome) {
    ASSERT_TRUE(server().running()) << "the loopback server did not start";
    const auto& c = GetParam();
    const std::string url = c.path ? server().url(c.path) : "http://127.0.0.1:" + std::to_string(closedPort()) + "/";

    // The slow-drip row sends a byte every 250 ms, well within the 1500 ms transfer limit, so a
    // limit on silence alone would not end it; the 4000 ms overall limit must. Both are shorter
    // than the 10 seconds the test waits.
    QtUrlLoader loader(QtUrlLoader::Limits{.transferTimeout = 1500ms, .overallTimeout = 4000ms});
    FakeUserDefaults defaults;
    FakeWallClock clock;
    FakeResources resources;
    // The version the check compares against: 1.3.0 from the server is newer than this 1.2.9.
    resources.files["VERSION"] = "1.2.9\n";
    FakeUserNotifications notifications;
    FakeWorkspace workspace;
    UpdateChecker checker(UpdateCheckerPorts{defaults, clock, resources, loader, notifications, workspace},
                          UpdateEndpoints{url, "https://example.org/releases/latest"});

    // All outcomes are collected, not just the last, so the final comparison also fails on a
    // second completion.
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
                      FetchCase{"a byte every quarter second", "/drip", "failed"},
                      FetchCase{"redirect to a server that never answers", "/redirect-hang", "failed"},
                      FetchCase{"redirect", "/redirect", "updateAvailable 1.3.0 https://example.org/releases/latest"},
                      FetchCase{"endless redirects", "/redirect-loop", "failed"},
                      FetchCase{"no server at all", nullptr, "failed"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores here, so "404 with an HTML body"
        // becomes "404_with_an_HTML_body". Labels must stay distinct after this replacement.
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// One GET through a fresh loader, waited for.
std::optional<std::string> fetch(const std::string& url) {
    QtUrlLoader loader(QtUrlLoader::Limits{.transferTimeout = 5000ms});
    int calls = 0;
    std::optional<std::string> body;
    loader.get(url, [&](std::optional<std::string> b) {
        ++calls;
        body = std::move(b);
    });
    // A timeout also returns nullopt, just like a refused fetch, so this expectation is what tells
    // them apart. It cannot be an ASSERT, which needs a function returning void.
    EXPECT_TRUE(runUntil([&] { return calls > 0; }, 10s)) << "no answer within 10 seconds from " << url;
    return body;
}

TEST(QtUrlLoaderTlsTest, OnlyATrustedCertificateIsAcceptedAndHttpsNeverFallsBackToHttp) {
    ASSERT_TRUE(server().running()) << "the loopback server did not start";
    EXPECT_EQ(fetch(server().tlsUrl("/newer")), std::nullopt) << "a certificate nobody vouches for was accepted";

    // The same server, once its certificate is trusted: the refusal above was the verification.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    // A copy of the default with one more authority. fetch() builds a new loader each time, so the
    // later calls run under the changed default.
    QSslConfiguration trusting = original;
    ASSERT_TRUE(trusting.addCaCertificates(server().certificate()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    EXPECT_EQ(fetch(server().tlsUrl("/newer")), std::optional<std::string>("1.3.0\n"));
    EXPECT_EQ(fetch(server().tlsUrl("/redirect")), std::optional<std::string>("1.3.0\n"));
    // The certificate is trusted by now, so this refusal comes from the change of scheme and not
    // from verification.
    EXPECT_EQ(fetch(server().tlsUrl("/downgrade")), std::nullopt) << "a redirect from https to http was followed";
    // The default holds for the whole process and must be put back. fetch() reports failures
    // without ending the test, so this line is still reached after one.
    QSslConfiguration::setDefaultConfiguration(original);
}

TEST(QtUrlLoaderSchemeTest, OnlyHttpAndHttpsAreFetched) {
    coreApplication();
    QtUrlLoader loader;
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/VERSION", "not a url", ""}) {
        int calls = 0;
        // Starts with a value, so nullopt afterwards shows that the callback really delivered it.
        std::optional<std::string> body = "unset";
        loader.get(url, [&](std::optional<std::string> b) {
            ++calls;
            body = std::move(b);
        });
        // The result is not checked here because the count below fails on a timeout too. A
        // callback made during get() ends the wait at once.
        runUntil([&] { return calls > 0; }, 2s);
        EXPECT_EQ(calls, 1) << url;
        EXPECT_EQ(body, std::nullopt) << url;
    }
}

}  // namespace
}  // namespace qv::test
