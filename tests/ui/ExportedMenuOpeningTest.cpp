// Hosts that ask the exported menu before they show it: however many ask at once, one setting
// afresh answers them all, and none waits on an alert that the setting afresh shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "tests/ui/StatusNotifierDBusFixture.h"
#include "ui/dialogs/QtAlertPresenter.h"

namespace qv::test {
namespace {

// Hosts that ask before showing the menu: their calls, sent at once, and what came back.
struct AskingHosts {
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> calls;
    bool allAnswered() const {
        return std::all_of(calls.begin(), calls.end(), [](const auto& call) { return call->isFinished(); });
    }
};

TEST_F(ExportedMenuTest, OneSettingAfreshAnswersEveryHostThatAskedBeforeItBegan) {
    int rebuilds = 0;
    std::vector<MenuItem> next = agentMenu();
    next.pop_back();  // a new shape: every host must read the layout again
    QObject::connect(&sni.menu(), &DBusMenuExporter::aboutToShow, [&] {
        ++rebuilds;
        sni.menu().setItems(next);
    });
    sni.menu().setItems(agentMenu());
    const int quitId = layout().children.back().id;

    AskingHosts hosts;
    const auto ask = [&](const QString& member, const QVariant& ids) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), menuInterface, member);
        message.setArguments({ids});
        hosts.calls.push_back(std::make_unique<QDBusPendingCallWatcher>(watcher.bus().asyncCall(message)));
    };
    for (int i = 0; i < 20; ++i) ask(QStringLiteral("AboutToShow"), 0);
    ask(QStringLiteral("AboutToShowGroup"), QVariant::fromValue(QList<int>{0, quitId + 100}));
    // Every call is with the agent before it handles the first: the bus passes the panel's
    // messages on in order, so once the panel's own question to the bus is answered they have
    // gone out to the agent, and once the agent's is answered they have been read.
    const auto askBus = [](QDBusConnection bus) {
        return bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                        QDBus::Block);
    };
    ASSERT_EQ(askBus(watcher.bus()).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(askBus(QDBusConnection::sessionBus()).type(), QDBusMessage::ReplyMessage);

    ASSERT_TRUE(waitFor([&] { return hosts.allAnswered(); })) << "a host was never answered";
    EXPECT_EQ(rebuilds, 1) << "the menu was set afresh for each host that asked";
    for (std::size_t i = 0; i + 1 < hosts.calls.size(); ++i) {
        const QDBusMessage reply = hosts.calls[i]->reply();
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(reply.arguments().value(0).toBool()) << "host " << i << " was not told to read the new layout";
    }
    const QDBusMessage group = hosts.calls.back()->reply();
    ASSERT_EQ(group.arguments().size(), 2);
    EXPECT_EQ(qdbus_cast<QList<int>>(group.arguments()[0]), QList<int>{0});
    EXPECT_EQ(qdbus_cast<QList<int>>(group.arguments()[1]), QList<int>{quitId + 100});
}

TEST_F(ExportedMenuTest, AHostIsAnsweredBeforeAnAlertThatSettingAfreshShows) {
    QtAlertPresenter alerts;
    AlertDescription alert;
    alert.messageText = "quillvesper: configuration error";
    alert.buttons = {"OK"};
    AskingHosts hosts;
    std::vector<bool> answeredWhileAlertOpen;
    int rebuilds = 0;
    std::function<void()> ask = [&] {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("AboutToShow"));
        message.setArguments({0});
        auto call = std::make_unique<QDBusPendingCallWatcher>(watcher.bus().asyncCall(message));
        QObject::connect(call.get(), &QDBusPendingCallWatcher::finished, [&] {
            QWidget* open = QApplication::activeModalWidget();
            answeredWhileAlertOpen.push_back(open != nullptr);
            // The first answer brings a second host; the second closes the alert.
            if (answeredWhileAlertOpen.size() == 1 && open) ask();
            else if (open) open->close();
        });
        hosts.calls.push_back(std::move(call));
    };
    QObject::connect(&sni.menu(), &DBusMenuExporter::aboutToShow, [&] {
        ++rebuilds;
        alerts.runModal(alert);  // as a collision found while setting afresh does
        sni.menu().setItems(agentMenu());
    });
    sni.menu().setItems(agentMenu());
    // Should the hosts wait on the alert, it is closed after a while, so that this fails, not hangs.
    QTimer closeAtLast;
    closeAtLast.setSingleShot(true);
    QObject::connect(&closeAtLast, &QTimer::timeout, [] {
        if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    closeAtLast.start(3000);
    ask();
    ASSERT_TRUE(waitFor([&] { return hosts.calls.size() == 2 && hosts.allAnswered() && !QApplication::activeModalWidget(); }))
        << "a host waited on the alert";
    EXPECT_EQ(answeredWhileAlertOpen, (std::vector<bool>{true, true}));
    EXPECT_EQ(rebuilds, 1);
    // The alert may have changed the menu: both read it again.
    for (const auto& call : hosts.calls) EXPECT_TRUE(call->reply().arguments().value(0).toBool());
}

}  // namespace
}  // namespace qv::test
