// Calls no panel would send, from any peer on the bus: every method of the tray item and of
// its menu refuses arguments of another type with InvalidArgs, acts on none of them, and the
// agent goes on answering; so does Qt's own answer for the properties.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <tuple>

#include "tests/support/FakeStatusNotifierWatcher.h"
#include "tests/ui/SampleMenu.h"
#include "tests/ui/UiTestSupport.h"
#include "linux/dbus/StatusNotifierItem.h"

// One D-Bus structure of any fields, to build arguments of the shapes below.
template <typename... Fields>
struct Record {
    // The fields are streamed in declaration order, so the template arguments spell the D-Bus
    // signature: Record<int, QString> goes out as (is).
    std::tuple<Fields...> fields;
};

// Qt also runs this on a default-made value to work out the type's signature, so each field has to
// be written whatever it holds; skipping one would change the signature.
template <typename... Fields>
QDBusArgument& operator<<(QDBusArgument& argument, const Record<Fields...>& record) {
    argument.beginStructure();
    // The fold over the comma operator writes the fields from left to right. The inner brackets
    // keep each stream expression whole.
    std::apply([&](const auto&... field) { ((argument << field), ...); }, record.fields);
    argument.endStructure();
    return argument;
}

// Registration with Qt D-Bus takes a reading operator beside the writing one. It has to open and
// close the structure the same way and read the fields in the same order.
template <typename... Fields>
const QDBusArgument& operator>>(const QDBusArgument& argument, Record<Fields...>& record) {
    argument.beginStructure();
    std::apply([&](auto&... field) { ((argument >> field), ...); }, record.fields);
    argument.endStructure();
    return argument;
}

using OneString = Record<QString>;
using OneInt = Record<int>;
using TwoInts = Record<int, int>;
using IntString = Record<int, QString>;
using IntStringStringUint = Record<int, QString, QString, uint>;
using StringIntVariantUint = Record<QString, int, QDBusVariant, uint>;
using Event = Record<int, QString, QDBusVariant, uint>;
// The aliases are needed here: a macro splits its arguments at commas, so Record<int, QString>
// written out would reach it as two arguments. The macro also has to stand outside any namespace.
Q_DECLARE_METATYPE(OneString)
Q_DECLARE_METATYPE(OneInt)
Q_DECLARE_METATYPE(TwoInts)
Q_DECLARE_METATYPE(IntString)
Q_DECLARE_METATYPE(IntStringStringUint)
Q_DECLARE_METATYPE(StringIntVariantUint)
Q_DECLARE_METATYPE(Event)

namespace qv::test {
namespace {

// Has to run before the first message is built, as a type not registered has no signature to go
// out under. A list needs its own entry besides that of its element, whose signature it uses.
// QList<int> and QVariantMap are missing because Qt D-Bus knows them by itself.
void registerShapes() {
    qDBusRegisterMetaType<OneString>();
    qDBusRegisterMetaType<QList<OneString>>();
    qDBusRegisterMetaType<OneInt>();
    qDBusRegisterMetaType<QList<OneInt>>();
    qDBusRegisterMetaType<TwoInts>();
    qDBusRegisterMetaType<QList<TwoInts>>();
    qDBusRegisterMetaType<IntString>();
    qDBusRegisterMetaType<QList<IntString>>();
    qDBusRegisterMetaType<IntStringStringUint>();
    qDBusRegisterMetaType<QList<IntStringStringUint>>();
    qDBusRegisterMetaType<StringIntVariantUint>();
    qDBusRegisterMetaType<QList<StringIntVariantUint>>();
    qDBusRegisterMetaType<Event>();
    qDBusRegisterMetaType<QList<Event>>();
    qDBusRegisterMetaType<QList<QList<Event>>>();
    qDBusRegisterMetaType<QList<QList<int>>>();
    qDBusRegisterMetaType<QMap<int, int>>();
}

// Wraps a registered type for an argument list. Plain numbers and strings in the table turn into a
// QVariant on their own; lists of records do not.
template <typename T>
QVariant value(T v) {
    return QVariant::fromValue(std::move(v));
}

// A D-Bus variant must hold some valid value, or the message cannot be sent; a string will do.
const QDBusVariant nothing{QVariant(QString())};

const char* const invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// One row of the table: where the call goes, what it carries and the error it must bring. The
// answer comes last and has a default, so that just the rows expecting another error name one.
struct HostileCall {
    const char* path;
    const char* interface;
    const char* member;
    QVariantList arguments;
    const char* signature;  // what the arguments go out as
    // Qt answers for the standard interfaces itself, as for a method it does not have.
    const char* answer = invalidArgs;
};

TEST(HostileDBusCallTest, EveryMethodRefusesArgumentsOfAnotherTypeAndTheAgentGoesOn) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus (run under dbus-run-session)";
    registerShapes();
    FakeStatusNotifierWatcher peer{QStringLiteral("hostile-peer")};
    StatusNotifierItem sni{QDBusConnection::sessionBus()};
    ASSERT_TRUE(sni.start());
    std::vector<std::string> chosen;
    int activations = 0;
    int openings = 0;
    // These three connections are how the test sees a call acted on: an item chosen, an opening
    // asked for or an activation would leave its mark here.
    QObject::connect(&sni.menu(), &DBusMenuExporter::chosen,
                     [&](const MenuItem& item, bool) { chosen.push_back(item.title); });
    QObject::connect(&sni.menu(), &DBusMenuExporter::aboutToShow, [&] { ++openings; });
    QObject::connect(&sni, &StatusNotifierItem::activated, [&](const QPoint&) { ++activations; });
    sni.menu().setItems(sampleMenu());
    // The id of an item that exists, so that the Event rows using it are refused for their types
    // or their number of arguments and not for an unknown item.
    const QString quitId = QString::number(sni.menu().layout().children.back().id);

    const char* menu = "/MenuBar";
    const char* dbusmenu = "com.canonical.dbusmenu";
    const char* item = "/StatusNotifierItem";
    const char* sniInterface = "org.kde.StatusNotifierItem";
    const char* properties = "org.freedesktop.DBus.Properties";
    const char* unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
    const QStringList noNames;
    // Many rows are near misses. EventGroup takes a(isvu), and the rows leave out a field, swap a
    // type, drop the array or nest it twice. The braces nest as list, record, tuple: {{{1, 2}}} is
    // a list of one record with two ints.
    const HostileCall calls[] = {
        {menu, dbusmenu, "EventGroup", {value(QList<int>{1, 2})}, "ai"},
        {menu, dbusmenu, "EventGroup", {value(QList<OneString>{{{"clicked"}}})}, "a(s)"},
        {menu, dbusmenu, "EventGroup", {value(QList<TwoInts>{{{1, 2}}})}, "a(ii)"},
        {menu, dbusmenu, "EventGroup", {value(QList<IntString>{{{1, "clicked"}}})}, "a(is)"},
        {menu, dbusmenu, "EventGroup", {value(QList<IntStringStringUint>{{{1, "clicked", "", 0}}})}, "a(issu)"},
        {menu, dbusmenu, "EventGroup", {value(QList<StringIntVariantUint>{{{"1", 1, nothing, 0}}})}, "a(sivu)"},
        {menu, dbusmenu, "EventGroup", {value(Event{{1, "clicked", nothing, 0}})}, "(isvu)"},
        {menu, dbusmenu, "EventGroup", {value(QVariantMap{{"clicked", 1}})}, "a{sv}"},
        {menu, dbusmenu, "EventGroup", {value(QList<QList<Event>>{{Event{{1, "clicked", nothing, 0}}}})}, "aa(isvu)"},
        {menu, dbusmenu, "GetGroupProperties", {value(QList<OneInt>{{{1}}}), noNames}, "a(i)as"},
        {menu, dbusmenu, "GetGroupProperties", {value(QList<QList<int>>{{1}}), noNames}, "aaias"},
        {menu, dbusmenu, "AboutToShowGroup", {value(QList<OneInt>{{{0}}})}, "a(i)"},
        {menu, dbusmenu, "AboutToShowGroup", {value(QList<QList<int>>{{0}})}, "aai"},
        {menu, dbusmenu, "AboutToShowGroup", {value(QMap<int, int>{{0, 0}})}, "a{ii}"},
        // The id as text that reads as the item's number.
        {menu, dbusmenu, "Event", {quitId, "clicked", value(nothing), 0u}, "ssvu"},
        {menu, dbusmenu, "Event", {quitId.toInt(), "clicked"}, "is"},
        {menu, dbusmenu, "AboutToShow", {"0"}, "s"},
        {menu, dbusmenu, "GetLayout", {"0", -1, noNames}, "sias"},
        {menu, dbusmenu, "GetProperty", {0}, "i"},
        {item, sniInterface, "Activate", {"10", "20"}, "ss"},
        {item, sniInterface, "ContextMenu", {}, ""},
        {item, sniInterface, "Scroll", {value(QList<int>{1}), "vertical"}, "ais"},
        {item, properties, "Get", {1, 2}, "ii", unknownMethod},
        {item, properties, "GetAll", {value(QList<int>{1})}, "ai", unknownMethod},
        {menu, properties, "Get", {dbusmenu}, "s", unknownMethod},
    };

    for (const HostileCall& call : calls) {
        // Rebuilt from the types the QVariants really hold, so a literal that converted to another
        // type is caught before the call: "0", -1 and noNames give s, i and as, together "sias".
        QString signature;
        for (const QVariant& argument : call.arguments)
            signature += QString::fromLatin1(QDBusMetaType::typeToSignature(argument.metaType()));
        ASSERT_EQ(signature.toStdString(), call.signature) << "the table sends other arguments than it says";

        QDBusMessage message = QDBusMessage::createMethodCall(sni.serviceName(), QString::fromLatin1(call.path),
                                                              QString::fromLatin1(call.interface),
                                                              QString::fromLatin1(call.member));
        message.setArguments(call.arguments);
        // The item lives in this same thread, so its answer needs the event loop. BlockWithGui
        // keeps that running while the call waits, for at most 5000 ms.
        const QDBusMessage reply = peer.bus().call(message, QDBus::BlockWithGui, 5000);
        // A normal reply has an empty error name and a timeout has another one, so a call that was
        // accepted or left unanswered fails here too.
        EXPECT_EQ(reply.errorName().toStdString(), call.answer)
            << call.member << "(" << call.signature << "): " << reply.errorMessage().toStdString();

        // Still there, and still answering.
        QDBusMessage layout = QDBusMessage::createMethodCall(sni.serviceName(), QString::fromLatin1(menu),
                                                             QString::fromLatin1(dbusmenu), QStringLiteral("GetLayout"));
        // A well-formed call: the root, -1 for no limit on depth, and no property names.
        layout.setArguments({0, -1, noNames});
        ASSERT_EQ(peer.bus().call(layout, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ReplyMessage)
            << "no answer after " << call.member << "(" << call.signature << ")";
    }
    // Whatever a call left in the event queue gets its turn before the counts are read.
    processEvents();
    // The message is built just when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(chosen.empty()) << "a refused call chose " << chosen.front();
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(openings, 0);
}

}  // namespace
}  // namespace qv::test
