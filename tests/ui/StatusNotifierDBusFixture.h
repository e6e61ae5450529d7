// The tray item and its exported menu on a private session bus, read and driven by a second
// connection as a panel would: the fixtures the D-Bus tests share.
#pragma once

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include "tests/support/FakeStatusNotifierWatcher.h"
#include "tests/ui/SampleMenu.h"
#include "tests/ui/UiTestSupport.h"
#include "linux/dbus/DBusMenuTypes.h"
#include "linux/dbus/StatusNotifierItem.h"
#include "ui/common/ImagePainter.h"

namespace qv::test {

// Puts both ends of the bus in one process: the item is exported on the session-bus connection,
// while messages go out on the watcher's own connection, as a panel's would. The helpers address
// their messages to service, so a test must start its item and store its name there first;
// ExportedMenuTest does this in SetUp, then hooks up the menu's signal, icon painter and host
// kind. Reading and clicking both go through call, which keeps events running so that the item can
// answer.
inline const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// The agent's menu with a stopped profile whose name has a '_'.
inline std::vector<MenuItem> agentMenu(const std::string& header = "1 profile running", bool workDimmed = true) {
    return sampleMenu(header, "my_work", workDimmed);
}

class StatusNotifierDBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus (run under dbus-run-session)";
        // Needed before a layout or property list is read: Qt D-Bus can't convert these structs
        // until their types are registered.
        registerDBusMenuTypes();
    }

    // A call from the panel's connection to the item, answered while events run.
    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        // The item answers from this same process, so a plain blocking call would hold up the very
        // loop that has to reply and run into the 5000 ms limit.
        return watcher.bus().call(message, QDBus::BlockWithGui, 5000);
    }
    DBusMenuLayout layout(unsigned* revision = nullptr) {
        // Id 0 is the root, depth -1 asks for the whole tree, and an empty name list asks for
        // every property.
        const QDBusMessage reply = call(QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("GetLayout"),
                                        {0, -1, QStringList{}});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.signature(), QStringLiteral("u(ia{sv}av)"));
        DBusMenuLayout result;
        // An EXPECT above doesn't end the function, so an error reply gets here and yields a
        // default layout instead of an index past the end.
        if (reply.arguments().size() != 2) return result;
        if (revision) *revision = reply.arguments()[0].toUInt();
        qvariant_cast<QDBusArgument>(reply.arguments()[1]) >> result;
        return result;
    }
    void event(int id, const QString& what = QStringLiteral("clicked")) {
        // The QDBusVariant makes the data travel as a variant rather than a bare string, and 0u
        // makes the timestamp unsigned, as the Event signature wants.
        const QDBusMessage reply =
            call(QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("Event"),
                 {id, what, QVariant::fromValue(QDBusVariant(QString())), 0u});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        processEvents();
    }
    QVariantMap itemProperties() {
        const QDBusMessage reply = call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("GetAll"), {QStringLiteral("org.kde.StatusNotifierItem")});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariantMap{} : qdbus_cast<QVariantMap>(reply.arguments()[0]);
    }

    // Qt keeps connections by name, so the fixture's address goes into it to keep two live
    // fixtures apart.
    FakeStatusNotifierWatcher watcher{QStringLiteral("panel-%1").arg(quintptr(this))};
    QString service;
};

class ExportedMenuTest : public StatusNotifierDBusTest {
protected:
    void SetUp() override {
        StatusNotifierDBusTest::SetUp();
        ASSERT_TRUE(sni.start());
        service = sni.serviceName();
        QObject::connect(&sni.menu(), &DBusMenuExporter::chosen,
                         [this](const MenuItem& chosen, bool) { this->chosen.push_back(chosen); });
        sni.menu().setIconPainter(
            [](const ImageDescription& image) { return ImagePainter::pixmap(image, 1, Qt::black).toImage(); });
        // The panel here is taken for one built on GTK; QtHostsReadKeysAsQtWritesThem asks too.
        sni.menu().setHostKinds([](const QString&) { return DBusMenuExporter::HostKind{}; });
    }
    StatusNotifierItem sni{QDBusConnection::sessionBus()};
    std::vector<MenuItem> chosen;
};

}  // namespace qv::test
