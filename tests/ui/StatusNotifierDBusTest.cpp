// The D-Bus tray item and its exported menu, read and driven by a second connection on a
// private session bus, as a panel would: the layout item for item, updates that keep the
// layout when its shape holds, choosing items, the watcher coming late, and the status
// item moving over to the D-Bus item when a panel that shows such items appears.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QImage>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/profiles/ProfileColor.h"
#include "tests/ui/StatusNotifierDBusFixture.h"
#include "tests/ui/DBusSignalRecorder.h"
#include "tests/ui/SampleMenu.h"
#include "tests/ui/UiTestSupport.h"
#include "linux/dbus/DBusMenuTypes.h"
#include "ui/common/ImagePainter.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/tray/QtStatusItem.h"
#include "linux/dbus/StatusNotifierItem.h"

namespace qv::test {
namespace {

// Tests set state on the item's side of the bus and check what the second connection gets, so a
// change has to survive the trip over D-Bus. ExportedMenuTest hands over a started item whose menu
// is set directly; the other tests build an item or a whole QtStatusItem and store its name in
// service before calling it. Signals are caught by a DBusSignalRecorder made before the change
// that sends them, then awaited with waitFor. Ids read from a layout are what later events use to
// choose an item.
TEST_F(ExportedMenuTest, TheLayoutCarriesEveryItemWithItsState) {
    sni.menu().setItems(agentMenu());
    const DBusMenuLayout root = layout();
    EXPECT_EQ(root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    // Fatal, because the checks below index into children. The order used throughout: 0 header, 1
    // separator, 2 "default" (running), 3 "my_work" (stopped), 4 separator, 5 the item with
    // Control and comma, 6 the submenu, 7 Quit.
    ASSERT_EQ(root.children.size(), 8);
    // A property that was not sent comes back as an invalid QVariant, which is how the checks
    // below tell "left out" from "sent as false".
    const auto property = [&](int index, const char* name) {
        return root.children[index].properties.value(QString::fromLatin1(name));
    };

    EXPECT_EQ(property(0, "label").toString(), QStringLiteral("1 profile running"));
    // Compared as a QVariant, not through toBool(): a missing property would turn into false as
    // well and hide that the header had lost its greyed state.
    EXPECT_EQ(property(0, "enabled"), QVariant(false)) << "the header stays, greyed";
    for (int separator : {1, 4}) EXPECT_EQ(property(separator, "type").toString(), QStringLiteral("separator"));

    EXPECT_EQ(property(2, "label").toString(), QStringLiteral("default  \u21C6"));
    EXPECT_EQ(property(2, "toggle-type").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(property(2, "toggle-state").toInt(), 1);
    EXPECT_FALSE(property(2, "enabled").isValid()) << "enabled is the default and left out";
    EXPECT_EQ(property(3, "label").toString(), QStringLiteral("my__work")) << "'_' would mark a mnemonic";
    EXPECT_FALSE(property(3, "toggle-type").isValid());
    // Each profile's dot, in its own colour: full when running, faded when not.
    for (const auto& [index, name, dimmed] : {std::tuple{2, "default", false}, std::tuple{3, "my_work", true}}) {
        // The PNG is decoded again and sampled in its middle, which lies inside the dot whatever
        // size it was painted at; a corner need not.
        const QImage dot = QImage::fromData(property(index, "icon-data").toByteArray(), "PNG");
        ASSERT_FALSE(dot.isNull()) << name;
        EXPECT_TRUE(sameColor(dot.pixelColor(dot.width() / 2, dot.height() / 2),
                              ImagePainter::toQColor(ProfileColor::dotImage(name, dimmed, false).color)))
            << name;
    }

    // Key labels a host can draw: keysym names, as GTK parses them.
    const auto keys = [&](int index) {
        // A shortcut is a list of key presses, each a list of modifiers followed by the key, hence
        // the two levels of list even for a single press.
        return qdbus_cast<QList<QStringList>>(property(index, "shortcut"));
    };
    EXPECT_EQ(keys(5), (QList<QStringList>{{QStringLiteral("Control"), QStringLiteral("comma")}}));
    EXPECT_EQ(keys(7), (QList<QStringList>{{QStringLiteral("Control"), QStringLiteral("q")}}));

    EXPECT_EQ(property(6, "children-display").toString(), QStringLiteral("submenu"));
    // The submenu's items come in the same reply, since layout() asks for the tree at full depth.
    ASSERT_EQ(root.children[6].children.size(), 1);
    EXPECT_EQ(root.children[6].children[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("default"));
}

// Whether this process has a style loaded that draws a checked item's icon and its check mark.
bool mapsAStyleThatDrawsBoth() {
    // Linux lists here the files mapped into the process, loaded plugins among them, so a style
    // shows up by the path of its library. A list that can't be opened counts as no such style.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("/styles/breeze") || mapped.contains("/styles/oxygen");
}

TEST_F(ExportedMenuTest, EachKindOfHostReadsKeysAndChecksAsItDrawsThem) {
    // A stand-in for the widgets' drawing: the checked item's image, a 16 px square.
    sni.menu().setCheckedIconPainter([](const ImageDescription&) {
        // Size and colour both set it apart from the plain dot, which is 10 px wide in this
        // fixture.
        QImage marked(16, 16, QImage::Format_ARGB32);
        marked.fill(Qt::red);
        return marked;
    });
    sni.menu().setItems(agentMenu());
    const QList<QStringList> manageGtk{{QStringLiteral("Control"), QStringLiteral("comma")}};
    const QList<QStringList> manageQt{{QStringLiteral("Control"), QStringLiteral(",")}};
    const QList<QStringList> quitGtk{{QStringLiteral("Control"), QStringLiteral("q")}};
    const QList<QStringList> quitQt{{QStringLiteral("Control"), QStringLiteral("Q")}};
    using Kind = DBusMenuExporter::HostKind;
    struct Case {
        // Only a label for failure messages; the host is really the same connection in each case.
        const char* host;
        std::optional<Kind> kind;  // unset: the host's process is asked; this one runs Qt's widgets
        // The keys expected on item 5, and in the next field those on item 7. GTK takes keysym
        // names ("comma", "q"), Qt its own spelling (",", "Q").
        QList<QStringList> manage;
        QList<QStringList> quit;
        // Whether item 2, the checked one, should arrive with the red image in place of its plain
        // dot.
        bool checkInIcon;
    };
    // The first flag of Kind picks Qt's key spelling, the second the marked image: {true, true}
    // must give "," and "Q" and the red square, {true, false} the same keys with the plain dot.
    // The last case expects Qt's keys because the asking process is this test itself, and its
    // image depends on the styles loaded here.
    const Case cases[] = {
        {"GTK", Kind{}, manageGtk, quitGtk, false},
        {"Qt, Breeze", Kind{true, false}, manageQt, quitQt, false},
        {"Qt, Fusion", Kind{true, true}, manageQt, quitQt, true},
        {"asked", std::nullopt, manageQt, quitQt, !mapsAStyleThatDrawsBoth()},
    };
    for (const Case& c : cases) {
        // The items are not set again between cases, so the keys and the image have to be fitted
        // to the host when it reads, not when the menu is filled.
        if (c.kind) sni.menu().setHostKinds([kind = *c.kind](const QString&) { return kind; });
        else sni.menu().setHostKinds({});
        const DBusMenuLayout root = layout();
        ASSERT_EQ(root.children.size(), 8);
        EXPECT_EQ(qdbus_cast<QList<QStringList>>(root.children[5].properties.value(QStringLiteral("shortcut"))), c.manage)
            << c.host;
        EXPECT_EQ(qdbus_cast<QList<QStringList>>(root.children[7].properties.value(QStringLiteral("shortcut"))), c.quit)
            << c.host;
        // The running profile keeps its toggle, for every host; its image is the marked one
        // only for a host that draws the image in the check mark's place, and the stopped
        // profile's stays plain.
        const auto image = [&](int index) {
            return QImage::fromData(root.children[index].properties.value(QStringLiteral("icon-data")).toByteArray(), "PNG");
        };
        EXPECT_EQ(root.children[2].properties.value(QStringLiteral("toggle-state")).toInt(), 1) << c.host;
        // One comparison covers both directions: the image must be the red square when checkInIcon
        // is true and must not be when it is false. The width is tested first, so pixel (8, 8) is
        // looked up only in an image 16 px wide.
        EXPECT_EQ(image(2).width() == 16 && image(2).pixelColor(8, 8) == QColor(Qt::red), c.checkInIcon) << c.host;
        EXPECT_EQ(image(3).width(), 10) << c.host;
        // The same for a host that asks for single items.
        const auto single = [&](int index, const char* name) {
            QDBusMessage ask = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), menuInterface,
                                                              QStringLiteral("GetProperty"));
            ask.setArguments({root.children[index].id, QString::fromLatin1(name)});
            const QDBusMessage reply = watcher.bus().call(ask, QDBus::BlockWithGui, 5000);
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.host;
            // GetProperty wraps its value in a variant, which has to be opened before the value
            // can be compared with the one from the layout.
            return reply.arguments().isEmpty() ? QVariant() : qdbus_cast<QDBusVariant>(reply.arguments()[0]).variant();
        };
        EXPECT_EQ(qdbus_cast<QList<QStringList>>(single(5, "shortcut")), c.manage) << c.host;
        // The bytes must match the layout's, so a host that reads items one by one sees the same
        // picture as one that reads the whole tree.
        EXPECT_EQ(single(2, "icon-data").toByteArray(),
                  root.children[2].properties.value(QStringLiteral("icon-data")).toByteArray())
            << c.host;
    }
}

// The counterpart of the next test, where a new dot goes out as a property change. Here the
// changed dot belongs to the checked item and a checked painter is set, so the right image depends
// on who reads it, and one signal can't serve all hosts.
TEST_F(ExportedMenuTest, ACheckedImageThatChangesMakesEveryHostReadTheLayoutAgain) {
    // Both recorders must be listening before the first setItems, or its LayoutUpdated would be
    // missed and the counts below would be off by one.
    DBusSignalRecorder layouts(watcher.bus(), menuInterface, QStringLiteral("LayoutUpdated"));
    DBusSignalRecorder properties(watcher.bus(), menuInterface, QStringLiteral("ItemsPropertiesUpdated"));
    sni.menu().setCheckedIconPainter([](const ImageDescription& image) {
        // A scale of 1.6 against the fixture's 1 gives the checked item an image that differs from
        // its plain one.
        return ImagePainter::pixmap(image, 1.6, Qt::black).toImage();
    });
    sni.menu().setItems(agentMenu());
    // Waiting for the first signal here makes sure that the second one counted below comes from
    // the new colour.
    ASSERT_TRUE(waitFor([&] { return layouts.received.size() == 1; })) << "no LayoutUpdated for the first items";
    const DBusMenuLayout before = layout();

    // The running profile's colour changes (as with the appearance): a signal would carry the
    // plain image to every host, so each reads the layout again; the items keep their ids.
    std::vector<MenuItem> recoloured = agentMenu();
    recoloured[2].image->color = {0.9, 0.1, 0.1, 1};
    sni.menu().setItems(recoloured);
    ASSERT_TRUE(waitFor([&] { return layouts.received.size() == 2; })) << "no LayoutUpdated came";
    // Gives a property signal that might follow the layout signal time to arrive; without this the
    // emptiness check could pass too early.
    processEvents();
    EXPECT_TRUE(properties.received.isEmpty());
    const DBusMenuLayout now = layout();
    ASSERT_EQ(now.children.size(), before.children.size());
    // A new layout signal does not mean new ids: the shape is the same, so an id the host already
    // holds still names the same item.
    for (qsizetype i = 0; i < now.children.size(); ++i) EXPECT_EQ(now.children[i].id, before.children[i].id);
}

TEST_F(ExportedMenuTest, TheSameShapeKeepsTheLayoutAndSendsOnlyWhatChanged) {
    DBusSignalRecorder layouts(watcher.bus(), menuInterface, QStringLiteral("LayoutUpdated"));
    DBusSignalRecorder properties(watcher.bus(), menuInterface, QStringLiteral("ItemsPropertiesUpdated"));
    sni.menu().setItems(agentMenu());
    ASSERT_TRUE(waitFor([&] { return layouts.received.size() == 1; })) << "no LayoutUpdated for the first items";
    // From here until the longer menu is set, a LayoutUpdated that arrives is a failure.
    layouts.received.clear();
    unsigned revision = 0;
    const DBusMenuLayout before = layout(&revision);

    // Two things differ from the first menu: the header's text, and "my_work", which is no longer
    // dimmed and so gets a full dot.
    sni.menu().setItems(agentMenu("2 profiles running", false));
    ASSERT_TRUE(waitFor([&] { return !properties.received.isEmpty(); })) << "no ItemsPropertiesUpdated came";
    unsigned after = 0;
    const DBusMenuLayout now = layout(&after);
    // The revision numbers the shape, not the contents, so a host that compares revisions has no
    // reason to read the tree again.
    EXPECT_EQ(after, revision);
    EXPECT_TRUE(layouts.received.isEmpty()) << "a layout update for a change of properties only";
    ASSERT_EQ(now.children.size(), before.children.size());
    for (qsizetype i = 0; i < now.children.size(); ++i) EXPECT_EQ(now.children[i].id, before.children[i].id);

    // Only the header's label and the second dot went out.
    const auto updated = qdbus_cast<DBusMenuItemPropertiesList>(properties.received.back().arguments()[0]);
    // Two entries, for items 0 and 3, each with just the property that changed. The header's
    // unchanged "enabled" is not repeated, nor is the label of "my_work".
    ASSERT_EQ(updated.size(), 2);
    EXPECT_EQ(updated[0].id, before.children[0].id);
    EXPECT_EQ(updated[0].properties.keys(), QStringList{QStringLiteral("label")});
    EXPECT_EQ(updated[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("2 profiles running"));
    EXPECT_EQ(updated[1].id, before.children[3].id);
    EXPECT_EQ(updated[1].properties.keys(), QStringList{QStringLiteral("icon-data")});

    // A profile more is a new shape: a new revision, and new ids.
    std::vector<MenuItem> longer = agentMenu();
    // Position 4 is right after "my_work" and before the second separator, which makes nine
    // top-level items out of eight.
    longer.insert(longer.begin() + 4, item("third", MenuAction::pick));
    sni.menu().setItems(longer);
    ASSERT_TRUE(waitFor([&] { return !layouts.received.isEmpty(); })) << "no LayoutUpdated came";
    unsigned grown = 0;
    EXPECT_EQ(layout(&grown).children.size(), 9);
    // One change of shape moves the revision by exactly one; the property update in between used
    // up none.
    EXPECT_EQ(grown, revision + 1);
    EXPECT_EQ(layouts.received.back().arguments().value(0).toUInt(), grown);
    // A host may still send a click for the menu it drew before the change. The old id of
    // "my_work" must match nothing now, or the click could run whichever item had taken over that
    // id.
    event(before.children[3].id);
    EXPECT_TRUE(chosen.empty()) << "an id of the old layout still chose an item";
}

TEST_F(ExportedMenuTest, ChoosingAnItemInThePanelsMenuReportsIt) {
    sni.menu().setItems(agentMenu());
    const DBusMenuLayout root = layout();
    ASSERT_EQ(root.children.size(), 8);
    struct Case {
        int id;
        std::optional<std::string> reported;  // the represented object or title, when reported
    };
    const Case cases[] = {
        {root.children[3].id, "my_work"},
        {root.children[0].id, std::nullopt},              // the header is disabled
        {root.children[6].id, std::nullopt},              // "Close Profile" only opens its submenu
        {root.children[6].children[0].id, "default"},     // the submenu's item
        {root.children[7].id, "Quit quillvesper"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that one item's report can't pass for the next one's.
        chosen.clear();
        event(c.id);
        if (!c.reported) {
            EXPECT_TRUE(chosen.empty()) << "item " << c.id;
            continue;
        }
        ASSERT_EQ(chosen.size(), 1u) << *c.reported;
        // Profiles are known by their represented object; Quit has none and is compared by its
        // title instead.
        EXPECT_EQ(chosen[0].representedObject.value_or(chosen[0].title), *c.reported);
    }
    // chosen still holds the report of the last case, Quit. The test for empty keeps a failure
    // above from indexing into nothing.
    EXPECT_EQ(chosen.empty() ? MenuAction::none : chosen[0].action, MenuAction::quitSelf);
    chosen.clear();
    // The same id chose "my_work" when the event was "clicked", so the kind of event alone decides
    // here.
    event(root.children[3].id, QStringLiteral("hovered"));
    EXPECT_TRUE(chosen.empty()) << "a hover chose an item";
}

TEST_F(ExportedMenuTest, OpeningLetsTheMenuBeSetAfreshOnce) {
    int rebuilds = 0;
    // The handler below captures this by reference, so taking an item off it later changes what
    // the next opening sets.
    std::vector<MenuItem> next = agentMenu();
    QObject::connect(&sni.menu(), &DBusMenuExporter::aboutToShow, [&] {
        ++rebuilds;
        sni.menu().setItems(next);
    });
    sni.menu().setItems(agentMenu());
    const auto aboutToShow = [&] {
        const QDBusMessage reply = call(QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("AboutToShow"), {0});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toBool();
    };
    // The reply says whether the host must read the layout again. The handler did set the items,
    // but the same ones, so the answer is false.
    EXPECT_FALSE(aboutToShow()) << "nothing changed shape, yet the host was told to read the layout again";
    EXPECT_EQ(rebuilds, 1);
    // AboutToShow and "opened" are two notices of one opening, and the menu is set at the first of
    // them.
    event(0, QStringLiteral("opened"));
    EXPECT_EQ(rebuilds, 1) << "opened after AboutToShow set the menu a second time";
    // Closing ends that opening; the next notice counts as a new one and sets the menu again.
    event(0, QStringLiteral("closed"));

    // Drops Quit, leaving seven items, so the next opening changes the shape and the reply turns
    // true.
    next.pop_back();
    EXPECT_TRUE(aboutToShow()) << "a changed shape must be read again";
    event(0, QStringLiteral("closed"));
    // A host that does not ask first.
    event(0, QStringLiteral("opened"));
    // One for the first AboutToShow, one for the second, and one for the "opened" that came
    // without asking.
    EXPECT_EQ(rebuilds, 3);
}

TEST_F(StatusNotifierDBusTest, TheItemRegistersWithAWatcherThatComesLaterAndAgainAfterARestart) {
    StatusNotifierItem sni{QDBusConnection::sessionBus()};
    // Starting succeeds with no watcher on the bus: the item exports itself and waits.
    ASSERT_TRUE(sni.start());
    service = sni.serviceName();
    EXPECT_TRUE(service.startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
    // Lets whatever start() left pending run while there is still no watcher, so the registration
    // below can only come from the watcher's arrival.
    processEvents();
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(waitFor([&] { return watcher.registered().size() == 1; }))
        << "the item never registered with the watcher that came after it";
    // By its path: the watcher takes the item's own connection for it.
    const QString registered = QDBusConnection::sessionBus().baseService() + QStringLiteral("/StatusNotifierItem");
    // The expected entry is the connection's unique bus name followed by the object path, not the
    // well-known name in service.
    EXPECT_EQ(watcher.registered()[0], registered);

    watcher.stop();
    // The item has to see the watcher leave before it returns, so that the second start is a new
    // arrival to it.
    processEvents();
    ASSERT_TRUE(watcher.start());
    // The list keeps its first entry through the stop, so a size of 2 means one further
    // registration.
    ASSERT_TRUE(waitFor([&] { return watcher.registered().size() == 2; }))
        << "the item did not register again with the restarted watcher";
}

TEST_F(StatusNotifierDBusTest, TheItemIsAMenuWithIconImagesAndATooltip) {
    StatusNotifierItem sni{QDBusConnection::sessionBus()};
    ASSERT_TRUE(sni.start());
    service = sni.serviceName();
    // Must listen before setToolTip, whose signal is awaited below.
    DBusSignalRecorder toolTips(watcher.bus(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewToolTip"));
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    QImage big(48, 48, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    sni.setImages({red, big});
    sni.setToolTip(QStringLiteral("work"));
    ASSERT_TRUE(waitFor([&] { return !toolTips.received.isEmpty(); })) << "no NewToolTip came";

    const QVariantMap properties = itemProperties();
    EXPECT_EQ(properties.value(QStringLiteral("ItemIsMenu")), QVariant(true));
    // The item tells the panel where its menu is; this is the path that the menu calls of these
    // tests use.
    EXPECT_EQ(qdbus_cast<QDBusObjectPath>(properties.value(QStringLiteral("Menu"))).path(), QStringLiteral("/MenuBar"));
    const auto pixmaps = qdbus_cast<SniPixmapList>(properties.value(QStringLiteral("IconPixmap")));
    // Both sizes are offered, in the order they were given, so that a panel can take the one that
    // fits.
    ASSERT_EQ(pixmaps.size(), 2);
    EXPECT_EQ(pixmaps[0].width, 16);
    EXPECT_EQ(pixmaps[1].width, 48);
    ASSERT_EQ(pixmaps[0].pixels.size(), 16 * 16 * 4);
    // ARGB, most significant byte first.
    EXPECT_EQ(pixmaps[0].pixels.left(4), QByteArray("\xff\xff\x00\x00", 4));
    const auto toolTip = qdbus_cast<SniToolTip>(properties.value(QStringLiteral("ToolTip")));
    EXPECT_EQ(toolTip.title, QCoreApplication::applicationName());
    EXPECT_EQ(toolTip.description, QStringLiteral("work"));
}

TEST_F(StatusNotifierDBusTest, TheTooltipReadsAsWrittenWhereHostsReadItAsMarkup) {
    StatusNotifierItem sni{QDBusConnection::sessionBus()};
    ASSERT_TRUE(sni.start());
    service = sni.serviceName();
    QStringList names = namesWithAmpersands();
    names << QStringLiteral("<b>bold</b>") << QStringLiteral("a < b > c") << QStringLiteral("\"quoted\" 'too'");
    // Each name has to survive a round trip through markup. Sent as it is, "<b>bold</b>" would
    // read back as "bold"; escaped, it reads back with its tags as text.
    for (const QString& name : names) {
        sni.setToolTip(name);
        // No signal is awaited, since the property is read anew for each name and the reply holds
        // the current text.
        const auto toolTip = qdbus_cast<SniToolTip>(itemProperties().value(QStringLiteral("ToolTip")));
        // The description is markup; the title, which some hosts read as markup as well, is
        // the program's name alone.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(toolTip.description).toPlainText(), name) << name.toStdString();
        EXPECT_EQ(toolTip.title, QCoreApplication::applicationName());
    }
}

TEST_F(StatusNotifierDBusTest, AHostThatAsksTheItemToActGetsTheMenuAtItsPoint) {
    StatusNotifierItem sni{QDBusConnection::sessionBus()};
    ASSERT_TRUE(sni.start());
    service = sni.serviceName();
    std::vector<QPoint> asked;
    QObject::connect(&sni, &StatusNotifierItem::activated, [&](const QPoint& at) { asked.push_back(at); });
    // Hosts differ in which of these they call for a click, so all three must lead to the same
    // signal.
    for (const char* method : {"Activate", "ContextMenu", "SecondaryActivate"}) {
        const QDBusMessage reply = call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                                        QString::fromLatin1(method), {10, 20});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method;
    }
    // Exactly three entries: each method reports once, with the point it was given.
    EXPECT_EQ(asked, (std::vector<QPoint>(3, QPoint(10, 20))));
}

TEST_F(StatusNotifierDBusTest, EachInterfaceIsDescribedWithEveryMethodOnceAndNoOther) {
    StatusNotifierItem sni{QDBusConnection::sessionBus()};
    ASSERT_TRUE(sni.start());
    service = sni.serviceName();
    struct Described {
        const char* path;
        const char* interface;
        QStringList methods;
    };
    const Described described[] = {
        {"/MenuBar", "com.canonical.dbusmenu",
         {"GetLayout", "GetGroupProperties", "GetProperty", "Event", "EventGroup", "AboutToShow", "AboutToShowGroup"}},
        {"/StatusNotifierItem", "org.kde.StatusNotifierItem",
         {"Activate", "SecondaryActivate", "ContextMenu", "Scroll", "ProvideXdgActivationToken"}},
    };
    for (const Described& object : described) {
        const QDBusMessage reply = call(QString::fromLatin1(object.path), QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << object.path;
        const QString xml = reply.arguments().value(0).toString();
        // The description of an object also covers standard interfaces such as Properties. Cutting
        // from this interface's opening tag to the next closing tag keeps their methods out of the
        // counts.
        const qsizetype start = xml.indexOf(QStringLiteral("<interface name=\"%1\"").arg(QString::fromLatin1(object.interface)));
        ASSERT_GE(start, 0) << object.interface;
        const QString interface = xml.mid(start, xml.indexOf(QStringLiteral("</interface>"), start) - start);
        // The total catches a method too many, which the loop below, looking only for known names,
        // would not notice.
        EXPECT_EQ(interface.count(QStringLiteral("<method ")), object.methods.size()) << interface.toStdString();
        // The closing quote in the pattern ends the name, so "Event" does not also count
        // "EventGroup", nor "AboutToShow" count "AboutToShowGroup".
        for (const QString& method : object.methods)
            EXPECT_EQ(interface.count(QStringLiteral("<method name=\"%1\"").arg(method)), 1) << method.toStdString();
    }
}

// The status item itself: it waits for a tray, takes the D-Bus item once a panel with a
// host is there (leaving an XEmbed icon it had), and keeps the exported menu current.
class StatusItemOnTheBusTest : public StatusNotifierDBusTest, public ::testing::WithParamInterface<bool> {};

// Runs twice: with false the item starts without any tray and tells the user so, with true it
// starts as an XEmbed icon. From the watcher's start on, both runs must end up the same.
TEST_P(StatusItemOnTheBusTest, TakesTheDBusItemWhenAPanelComesAndKeepsItsMenuCurrent) {
    const bool xembedAtStart = GetParam();
    QtAlertPresenter alerts;
    alerts.setNextAnswer({});
    QtStatusItem::Options options;
    options.trayAvailable = [&] { return xembedAtStart; };
    QtStatusItem statusItem(alerts, options);
    // The update callback reads this by reference, so assigning it later changes what the next
    // rebuild puts in the menu.
    std::string header = "Claude not running";
    int rebuilds = 0;
    statusItem.setMenuNeedsUpdate([&] {
        ++rebuilds;
        // The callback adds the whole menu each time, so the old entries have to go first or they
        // would pile up.
        statusItem.menu().removeAllItems();
        for (const MenuItem& entry : agentMenu(header)) statusItem.menu().addItem(entry);
    });
    std::vector<MenuItem> chosen;
    std::vector<bool> shift;
    statusItem.setActionHandler([&](const MenuItem& entry, bool alongside) {
        chosen.push_back(entry);
        shift.push_back(alongside);
    });
    // Each run waits for its own sign that the start is over, so the panel below really comes
    // late.
    ASSERT_TRUE(waitFor([&] { return xembedAtStart ? statusItem.trayIcon() != nullptr : !alerts.answeredAlerts().empty(); }))
        << (xembedAtStart ? "no XEmbed icon" : "no word that there is no tray");
    EXPECT_EQ(statusItem.statusNotifierItem(), nullptr);
    EXPECT_TRUE(statusItem.menuReportsModifiers()) << "the agent's own menu sees the keys of its clicks";

    ASSERT_TRUE(watcher.start());
    // Both conditions are needed: the D-Bus item can exist before its registration has reached the
    // watcher.
    ASSERT_TRUE(waitFor([&] { return statusItem.statusNotifierItem() && !watcher.registered().isEmpty(); }))
        << "the status item did not move to the panel's D-Bus host";
    EXPECT_EQ(statusItem.trayIcon(), nullptr) << "the XEmbed icon stayed beside the D-Bus item";
    // Set only now, because there was no D-Bus item to name before; the calls below depend on it.
    service = statusItem.statusNotifierItem()->serviceName();
    EXPECT_EQ(watcher.registered().back(),
              QDBusConnection::sessionBus().baseService() + QStringLiteral("/StatusNotifierItem"));
    // The run without a tray keeps its one alert from the start; moving to the panel must not add
    // another in either run.
    EXPECT_EQ(alerts.answeredAlerts().size(), xembedAtStart ? 0u : 1u);
    EXPECT_FALSE(statusItem.menuReportsModifiers()) << "no X server here to ask for the keys held";

    // The menu is there before the panel first opens it.
    ASSERT_TRUE(waitFor([&] { return layout().children.size() == 8; })) << "the exported menu was never filled";
    EXPECT_EQ(layout().children[0].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("Claude not running"));

    // Live state changed (the title with it): the exported menu follows without an opening.
    DBusSignalRecorder properties(watcher.bus(), menuInterface, QStringLiteral("ItemsPropertiesUpdated"));
    // Changing the text alone tells the item nothing; the new title two lines down is what makes
    // it rebuild the menu.
    header = "1 profile running";
    const int before = rebuilds;
    statusItem.setTitle({{"\u25CF ", Color{1, 0, 0, 1}}, {"default", std::nullopt}});
    ASSERT_TRUE(waitFor([&] { return !properties.received.isEmpty(); })) << "the exported menu did not follow";
    // One change of title costs exactly one rebuild, although no host has opened the menu.
    EXPECT_EQ(rebuilds, before + 1);
    EXPECT_EQ(layout().children[0].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("1 profile running"));
    const auto toolTip = qdbus_cast<SniToolTip>(itemProperties().value(QStringLiteral("ToolTip")));
    // The title has two pieces, a coloured dot and "default"; the tooltip carries the name without
    // the dot.
    EXPECT_EQ(toolTip.description, QStringLiteral("default"));
    const auto pixmaps = qdbus_cast<SniPixmapList>(itemProperties().value(QStringLiteral("IconPixmap")));
    std::vector<int> edges;
    for (const SniPixmap& pixmap : pixmaps) edges.push_back(pixmap.width);
    // The icon goes out at five sizes in rising order, one image for each.
    EXPECT_EQ(edges, (std::vector<int>{16, 22, 24, 32, 48}));

    // Choosing in the panel's menu runs the item's action.
    event(layout().children[3].id);
    ASSERT_TRUE(waitFor([&] { return !chosen.empty(); })) << "choosing in the panel's menu did nothing";
    EXPECT_EQ(chosen[0].representedObject, std::optional<std::string>("my_work"));
    EXPECT_FALSE(shift[0]) << "no key is held here";
}

// Bool() supplies false and then true, giving the run without a tray and the run with the XEmbed
// icon.
INSTANTIATE_TEST_SUITE_P(FromNoTrayOrXEmbed, StatusItemOnTheBusTest, ::testing::Bool());

// A host that shows its own drawing of the menu while the agent's own one is open (GNOME's
// extension may ask the item to Activate on a quick click's release, then open its menu on the
// next click, which never reaches the agent's): one menu at a time, the host's.
TEST_F(StatusNotifierDBusTest, TheAgentsOwnMenuClosesWhenAHostShowsItsDrawingOfTheMenu) {
    QtAlertPresenter alerts;
    alerts.setNextAnswer({});
    QtStatusItem::Options options;
    // With no XEmbed tray to be had, the D-Bus item is the only way for this status item to
    // appear.
    options.trayAvailable = [] { return false; };
    QtStatusItem statusItem(alerts, options);
    statusItem.setMenuNeedsUpdate([&] {
        statusItem.menu().removeAllItems();
        for (const MenuItem& entry : agentMenu("1 profile running")) statusItem.menu().addItem(entry);
    });
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(waitFor([&] { return statusItem.statusNotifierItem() && !watcher.registered().isEmpty(); }));
    service = statusItem.statusNotifierItem()->serviceName();
    // The two notices by which a host shows its menu, each tried alone so that neither can hide a
    // failure of the other.
    const struct {
        const char* what;
        std::function<void()> showsItsMenu;
    } hosts[] = {
        // The opened event first: a host that asked with AboutToShow sends no second request by it.
        {"an opened event", [&] { event(0, QStringLiteral("opened")); }},
        {"AboutToShow",
         [&] {
             const QDBusMessage reply = call(QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("AboutToShow"), {0});
             EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
         }},
    };
    for (const auto& host : hosts) {
        // Opens the agent's own menu anew for each host. The reply is not looked at; the visible
        // menu awaited next is the proof that it worked.
        call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
             QStringLiteral("Activate"), {200, 10});
        ASSERT_TRUE(waitFor([&] { return statusItem.qmenu().isVisible(); })) << "Activate opened no menu";
        host.showsItsMenu();
        // Waits instead of checking at once, as the menu may close only after the host's call has
        // returned.
        EXPECT_TRUE(waitFor([&] { return !statusItem.qmenu().isVisible(); }))
            << "the agent's menu stayed open beside the host's after " << host.what;
    }
}

}  // namespace
}  // namespace qv::test
