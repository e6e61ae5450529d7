// The tray status item on a real X desktop with a system tray (the virtual desktop):
// the icon is embedded in the panel, shows the title's dots, and a real click on it
// opens the rebuilt menu, whatever the person did just before, whose items report the
// Shift state of the click that chose them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QIconEngine>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/menubar/MenuBarIcon.h"
#include "tests/support/X11TestClient.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/AlertBox.h"
#include "ui/common/ImagePainter.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/common/DesktopApplication.h"
#include "ui/common/UnframedWindowIcons.h"
#include "ui/tray/QtStatusItem.h"

namespace qv::test {
namespace {

// Real input through the X server (XTest), as a person's mouse and keyboard.
void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

void clickAt(const QPoint& at, const QString& button = QStringLiteral("1")) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", button});
}

// A click on a widget, placed by where the X server has its window now: the position Qt
// knows may still be the one from before the window manager framed and placed the window.
void clickOn(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, widget->rect().center());
    xdotool({"mousemove", "--window", QString::number(window->winId()), QString::number(inWindow.x()),
             QString::number(inWindow.y()), "click", "1"});
}

// A round trip to the X server: every event it sent before is then in Qt's queue, and is
// handled by the processing that follows.
void syncWithServer() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    processEvents();
}

AlertBox* showingAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<AlertBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

// The alert's first button, once the window manager has given the alert the focus.
QAbstractButton* activeAlertButton() {
    AlertBox* box = showingAlert();
    if (!box || !box->isActiveWindow()) return nullptr;
    return box->alertButtons().front();
}

AlertDescription okAlert(const std::string& text) {
    AlertDescription alert;
    alert.messageText = text;
    alert.buttons = {"OK"};
    return alert;
}

class TrayDesktopTest : public ::testing::Test {
public:
    void SetUp() override {
        // Every second press within this long counts as a double click, so the tests do
        // not depend on how fast the machine runs their steps.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(10000);
        statusItem.setImage(MenuBarIcon::image());
        statusItem.setMenuNeedsUpdate([this] {
            ++openings;
            if (beforeBuilding) std::exchange(beforeBuilding, nullptr)();
            statusItem.menu().removeAllItems();
            MenuItem work;
            work.title = "work";
            work.action = MenuAction::pick;
            work.representedObject = "work";
            statusItem.menu().addItem(work);
        });
        statusItem.setActionHandler([this](const MenuItem& item, bool alongside) {
            chosen.push_back(item);
            shiftHeld.push_back(alongside);
        });
        // The panel embeds the icon once a tray is there, then maps it.
        ASSERT_TRUE(waitFor([this] { return statusItem.trayIcon() && statusItem.trayIcon()->geometry().width() > 0 && iconIsViewable(); },
                            10000))
            << "the tray icon was never embedded and mapped by the panel";
    }
    void TearDown() override {
        statusItem.qmenu().hide();
        processEvents();
    }

    bool iconIsViewable() {
        // The embedded icon is the X window at the icon's centre, and it is ours.
        const QPoint centre = iconCentre();
        QWidget* at = QApplication::widgetAt(centre);
        return at && at->window()->windowHandle() && at->window()->windowHandle()->isExposed();
    }
    QPoint iconCentre() { return statusItem.trayIcon()->geometry().center(); }
    void clickIcon(const QString& button = QStringLiteral("1")) { clickAt(iconCentre(), button); }
    bool menuShowing() { return statusItem.qmenu().isVisible(); }

    // A click on the icon opens the menu, rebuilt for this opening.
    void expectClickOpensTheMenu(const std::string& after, const QString& button = QStringLiteral("1")) {
        const int before = openings;
        clickIcon(button);
        ASSERT_TRUE(waitFor([this] { return menuShowing(); }, 5000))
            << "no menu after a click with button " << button.toStdString() << " " << after;
        EXPECT_EQ(openings, before + 1) << "the menu was not rebuilt for this opening, " << after;
    }
    void closeWithEscape() {
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([this] { return !menuShowing(); })) << "Escape left the menu open";
    }
    QPoint workItem() {
        QMenu& menu = statusItem.qmenu();
        return menu.mapToGlobal(menu.actionGeometry(menu.actions().front()).center());
    }
    void chooseWork(bool withShift) {
        const QPoint at = workItem();
        QStringList arguments{"mousemove", QString::number(at.x()), QString::number(at.y())};
        if (withShift) arguments << "keydown" << "shift";
        arguments << "click" << "1";
        if (withShift) arguments << "keyup" << "shift";
        xdotool(arguments);
    }

    QtAlertPresenter alerts;
    QtStatusItem statusItem{alerts};
    int openings = 0;
    std::function<void()> beforeBuilding;  // runs inside the next rebuild, once
    std::vector<MenuItem> chosen;
    std::vector<bool> shiftHeld;
};

TEST_F(TrayDesktopTest, TheIconShowsInThePanelWithTheTitlesDot) {
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(alerts.answeredAlerts().empty());

    const Color red{0.9, 0.05, 0.05, 1};
    statusItem.setTitle({{"\u25CF ", red}, {"work", std::nullopt}});
    const auto dotInPanel = [&] {
        const QRect geometry = statusItem.trayIcon()->geometry();
        const QImage panel = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
                                 .toImage();
        for (int y = 0; y < panel.height(); ++y)
            for (int x = 0; x < panel.width(); ++x)
                if (sameColor(panel.pixelColor(x, y), ImagePainter::toQColor(red), 12)) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(dotInPanel, 5000)) << "the dot is never drawn in the tray";
    EXPECT_EQ(statusItem.trayIcon()->toolTip(), QStringLiteral("work"));
}

TEST_F(TrayDesktopTest, EitherButtonOpensTheRebuiltMenuEvenInQuickSuccession) {
    // Each click comes right after the previous one: to Qt, a double click.
    for (const QString& button : {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("3")}) {
        expectClickOpensTheMenu("right after the previous click and Escape", button);
        closeWithEscape();
    }
}

TEST_F(TrayDesktopTest, AClickOnTheIconWhileTheMenuIsOpenClosesItAndTheNextOpensIt) {
    for (const QString& button : {QStringLiteral("1"), QStringLiteral("3")}) {
        expectClickOpensTheMenu("on the closed menu", button);
        const int opened = openings;
        clickIcon(button);
        ASSERT_TRUE(waitFor([this] { return !menuShowing(); }))
            << "a click on the icon left the open menu open (button " << button.toStdString() << ")";
        syncWithServer();
        EXPECT_FALSE(menuShowing()) << "the click that closed the menu opened it again";
        EXPECT_EQ(openings, opened);
        expectClickOpensTheMenu("after a click on the icon closed it", button);
        closeWithEscape();
    }
}

// The menu as the X server shows it now.
QImage onScreen(const QWidget& window) {
    const QRect at = window.geometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
}

// Drawn, and no longer changing: the same as the grab before, with more than one colour in it.
bool settledDrawing(const QWidget& window, QImage& drawing) {
    const QImage now = onScreen(window).convertToFormat(QImage::Format_RGB32);
    const auto* pixels = reinterpret_cast<const QRgb*>(now.constBits());
    const bool drawn = !now.isNull() && std::any_of(pixels, pixels + now.width() * now.height(),
                                                    [&](QRgb pixel) { return pixel != pixels[0]; });
    const bool settled = drawn && now == drawing;
    drawing = now;
    return settled;
}

TEST_F(TrayDesktopTest, AClosedMenuHandsBackItsDrawingBufferAndIsDrawnWholeWhenShownAgain) {
    QMenu& menu = statusItem.qmenu();
    expectClickOpensTheMenu("the first time");
    QImage first;
    ASSERT_TRUE(waitFor([&] { return settledDrawing(menu, first); })) << "the menu is never drawn";
    closeWithEscape();
    QBackingStore* store = menu.backingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_LE(store->size().width() * store->size().height(), 1) << "the closed menu keeps a buffer of "
                                                                  << store->size().width() << "x"
                                                                  << store->size().height();
    expectClickOpensTheMenu("after its buffer was handed back");
    EXPECT_TRUE(waitFor([&] { return onScreen(menu).convertToFormat(QImage::Format_RGB32) == first; })) << "the menu shown again is not drawn as before";
    EXPECT_EQ(store->size(), menu.size());
}

// Whatever the person did just before, the next click on the icon opens the menu.
struct Before {
    const char* name;
    std::function<void(TrayDesktopTest&)> act;
};

void PrintTo(const Before& before, std::ostream* out) { *out << before.name; }

class TrayAfterTest : public TrayDesktopTest, public ::testing::WithParamInterface<Before> {};

TEST_P(TrayAfterTest, TheNextClickOnTheIconOpensTheMenu) {
    GetParam().act(*this);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(menuShowing()) << "set-up left the menu open";
    expectClickOpensTheMenu(std::string("after ") + GetParam().name);
    closeWithEscape();
    expectClickOpensTheMenu(std::string("after ") + GetParam().name + " and one more opening");
}

void answerSheetWithAClick(TrayDesktopTest&) {
    QtAlertPresenter sheets;
    bool answered = false;
    sheets.beginSheet(okAlert("A sheet"), nullptr, [&](AlertAnswer) { answered = true; });
    QAbstractButton* button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = activeAlertButton()) != nullptr; }, 5000))
        << "the sheet never came to the front";
    clickOn(button);
    ASSERT_TRUE(waitFor([&] { return answered && !showingAlert(); }, 5000)) << "the click did not answer the sheet";
}

void clickInAWindowAndCloseIt(TrayDesktopTest&) {
    auto window = std::make_unique<QWidget>();
    auto* button = new QPushButton(QStringLiteral("Done"), window.get());
    bool clicked = false;
    QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    window->resize(300, 120);
    window->show();
    // Asked for as a pager would: the window manager may refuse a program's own request.
    TestClient pager;
    ASSERT_TRUE(pager.isConnected());
    const auto handle = static_cast<xcb_window_t>(window->winId());
    ASSERT_TRUE(waitFor([&] { return pager.isManaged(handle); }, 5000)) << "the window was never managed";
    pager.activate(handle);
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }, 5000)) << "the window never became active";
    clickOn(button);
    ASSERT_TRUE(waitFor([&] { return clicked; }, 5000)) << "the click did not reach the window";
    window->close();
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
}

void answerAnAlertShownWhileTheMenuOpens(TrayDesktopTest& test) {
    // An alert run modally from the menu's rebuild (as a configuration error is): the
    // person answers it with a click, and the menu opens after it.
    bool clickedAnswer = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (clickedAnswer) return;
        if (QAbstractButton* button = activeAlertButton()) {
            clickedAnswer = true;
            clickOn(button);
        }
    });
    answerer.start(20);
    test.beforeBuilding = [&test] { test.alerts.runModal(okAlert("A configuration error")); };
    test.clickIcon();
    ASSERT_TRUE(waitFor([&] { return clickedAnswer && !showingAlert() && test.menuShowing(); }, 10000))
        << "after the alert was answered the menu did not open (answered: " << clickedAnswer << ")";
    test.closeWithEscape();
}

void closeTheMenuWithEscape(TrayDesktopTest& test) {
    test.expectClickOpensTheMenu("to set up");
    test.closeWithEscape();
}

void closeTheMenuByClickingElsewhere(TrayDesktopTest& test) {
    test.expectClickOpensTheMenu("to set up");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    clickAt(QPoint(screen.center().x(), screen.top() + 40));
    ASSERT_TRUE(waitFor([&] { return !test.menuShowing(); })) << "a click elsewhere left the menu open";
}

void chooseAnItem(TrayDesktopTest& test) {
    test.expectClickOpensTheMenu("to set up");
    test.chooseWork(false);
    ASSERT_TRUE(waitFor([&] { return !test.chosen.empty() && !test.menuShowing(); })) << "the item was not chosen";
}

void focusAnotherApplicationsWindow(TrayDesktopTest&) {
    // Kept for the rest of the test: the click comes while it has the focus.
    static TestClient other;
    ASSERT_TRUE(other.isConnected());
    const xcb_window_t window = other.createWindow({});
    ASSERT_TRUE(waitFor([&] { return other.isManaged(window); }, 5000)) << "the window was never managed";
    other.activate(window);
    ASSERT_TRUE(waitFor([&] { return other.activeWindow() == window; }, 5000))
        << "the other application's window never got the focus";
}

INSTANTIATE_TEST_SUITE_P(
    Tray, TrayAfterTest,
    ::testing::Values(Before{"a sheet answered with a click", answerSheetWithAClick},
                      Before{"a window clicked in and closed", clickInAWindowAndCloseIt},
                      Before{"an alert shown while the menu opened", answerAnAlertShownWhileTheMenuOpens},
                      Before{"the menu closed with Escape", closeTheMenuWithEscape},
                      Before{"the menu closed by a click elsewhere", closeTheMenuByClickingElsewhere},
                      Before{"an item chosen", chooseAnItem},
                      Before{"another application's window took the focus", focusAnotherApplicationsWindow}),
    [](const ::testing::TestParamInfo<Before>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// An application icon that counts how often it is drawn.
class CountingIconEngine : public QIconEngine {
public:
    explicit CountingIconEngine(int& drawn) : drawn_(drawn) {}
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override { ++drawn_; }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        ++drawn_;
        QPixmap picture(size);
        picture.fill(Qt::red);
        return picture;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(32, 32)}; }
    QIconEngine* clone() const override { return new CountingIconEngine(drawn_); }

private:
    int& drawn_;
};

// The length of a window's _NET_WM_ICON, in 32-bit values (0: it has none).
uint32_t windowIconLength(xcb_window_t window) {
    xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const char name[] = "_NET_WM_ICON";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr), &std::free);
    if (!atom) return 0;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> icon(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20),
                               nullptr),
        &std::free);
    return icon ? static_cast<uint32_t>(xcb_get_property_value_length(icon.get()) / 4) : 0;
}

// The icon's own window sits in the panel, where nothing shows an icon of it: it is made
// without the application's icon, which is not even drawn for it; the application's windows
// keep that icon. Set up as the agent is: unframed windows get an empty icon of their own.
TEST(TrayIconWindowTest, TheEmbeddedIconIsMadeWithoutDrawingTheApplicationsIcon) {
    const UnframedWindowIcons unframed;
    int drawn = 0;
    const QIcon applicationIcon(new CountingIconEngine(drawn));
    QApplication::setWindowIcon(applicationIcon);
    processEvents();
    drawn = 0;  // for windows other tests left
    QtAlertPresenter alerts;
    QtStatusItem second{alerts};
    second.setImage(MenuBarIcon::image());
    QWidget* embedded = nullptr;
    ASSERT_TRUE(waitFor([&] {
        if (!second.trayIcon() || second.trayIcon()->geometry().width() <= 0) return false;
        QWidget* at = QApplication::widgetAt(second.trayIcon()->geometry().center());
        embedded = at ? at->window() : nullptr;
        return embedded && embedded->windowHandle() && embedded->windowHandle()->isExposed();
    }, 10000)) << "the second icon was never embedded and mapped by the panel";
    syncWithServer();
    EXPECT_EQ(drawn, 0) << "the application's icon was drawn for the icon's window";
    EXPECT_EQ(windowIconLength(static_cast<xcb_window_t>(embedded->winId())), 0u);
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), applicationIcon.cacheKey()) << "the application's icon is back";

    QWidget window;
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000));
    syncWithServer();
    EXPECT_GT(drawn, 0);
    EXPECT_GT(windowIconLength(static_cast<xcb_window_t>(window.winId())), 16u * 16u)
        << "a window of the application lost its icon";
    QApplication::setWindowIcon(QIcon());
}

TEST_F(TrayDesktopTest, TheChosenItemCarriesTheShiftStateOfItsClick) {
    for (bool withShift : {true, false}) {
        expectClickOpensTheMenu("to choose an item");
        chooseWork(withShift);
        ASSERT_TRUE(waitFor([&] { return chosen.size() == (withShift ? 1u : 2u); }, 5000))
            << "the item was not chosen";
        EXPECT_EQ(chosen.back().representedObject, "work");
        EXPECT_EQ(shiftHeld.back(), withShift);
    }
}

}  // namespace
}  // namespace qv::test

int main(int argc, char** argv) {
    qv::DesktopApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
