// The tray status item on a real X desktop with a system tray (the virtual desktop):
// the icon is embedded in the panel, shows the title's dots, and a real click on it
// opens the rebuilt menu, whose items report the Shift state of the click that chose them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>

#include "core/menubar/MenuBarIcon.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ImagePainter.h"
#include "ui/QtAlertPresenter.h"
#include "ui/QtApplication.h"
#include "ui/QtStatusItem.h"

namespace qv::test {
namespace {

// Real input through the X server (XTest), as a person's mouse and keyboard.
void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

class TrayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        statusItem.setImage(MenuBarIcon::image());
        statusItem.setMenuNeedsUpdate([this] {
            ++openings;
            statusItem.menu().removeAllItems();
            MenuItem work;
            work.title = "work";
            work.action = MenuAction::pick;
            work.representedObject = "work";
            statusItem.menu().addItem(work);
        });
        statusItem.setActionHandler([this](const MenuItem& item) {
            chosen.push_back(item);
            shiftHeld.push_back(application.currentEventHasShift());
        });
        // The panel embeds the icon once a tray is there.
        ASSERT_TRUE(waitFor([this] { return statusItem.trayIcon().geometry().width() > 0; }, 10000));
        // The panel maps the embedded icon a moment later.
        QTest::qWait(300);
    }
    void TearDown() override {
        statusItem.qmenu().hide();
        processEvents();
    }

    QPoint iconCentre() { return statusItem.trayIcon().geometry().center(); }
    void clickIcon(const QString& button) {
        const QPoint at = iconCentre();
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", button});
    }
    void chooseWork(bool withShift) {
        QMenu& menu = statusItem.qmenu();
        const QPoint at = menu.mapToGlobal(menu.actionGeometry(menu.actions().front()).center());
        QStringList arguments{"mousemove", QString::number(at.x()), QString::number(at.y())};
        if (withShift) arguments << "keydown" << "shift";
        arguments << "click" << "1";
        if (withShift) arguments << "keyup" << "shift";
        xdotool(arguments);
    }

    QtApplication application;
    QtAlertPresenter alerts;
    QtStatusItem statusItem{application, alerts};
    int openings = 0;
    std::vector<MenuItem> chosen;
    std::vector<bool> shiftHeld;
};

TEST_F(TrayDesktopTest, TheIconShowsInThePanelWithTheTitlesDot) {
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(alerts.answeredAlerts().empty());

    const Color red{0.9, 0.05, 0.05, 1};
    statusItem.setTitle({{"\u25CF ", red}, {"work", std::nullopt}});
    QTest::qWait(300);
    const QRect geometry = statusItem.trayIcon().geometry();
    const QImage panel = QGuiApplication::primaryScreen()
                             ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
                             .toImage();
    bool found = false;
    for (int y = 0; y < panel.height() && !found; ++y)
        for (int x = 0; x < panel.width() && !found; ++x)
            found = sameColor(panel.pixelColor(x, y), ImagePainter::toQColor(red), 12);
    EXPECT_TRUE(found) << "the dot is drawn in the tray";
    EXPECT_EQ(statusItem.trayIcon().toolTip(), QStringLiteral("work"));
}

TEST_F(TrayDesktopTest, EitherButtonOpensTheRebuiltMenu) {
    for (const QString& button : {QStringLiteral("1"), QStringLiteral("3")}) {
        const int before = openings;
        clickIcon(button);
        ASSERT_TRUE(waitFor([this] { return statusItem.qmenu().isVisible(); })) << "button " << button.toStdString();
        EXPECT_EQ(openings, before + 1);
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([this] { return !statusItem.qmenu().isVisible(); }));
    }
}

TEST_F(TrayDesktopTest, TheChosenItemCarriesTheShiftStateOfItsClick) {
    for (bool withShift : {true, false}) {
        clickIcon(QStringLiteral("1"));
        ASSERT_TRUE(waitFor([this] { return statusItem.qmenu().isVisible(); }));
        QTest::qWait(200);  // past the menu's guard against the opening click's release
        chooseWork(withShift);
        ASSERT_TRUE(waitFor([&] { return chosen.size() == shiftHeld.size() && !chosen.empty() &&
                                         shiftHeld.size() == (withShift ? 1u : 2u); }));
        EXPECT_EQ(chosen.back().representedObject, "work");
        EXPECT_EQ(shiftHeld.back(), withShift);
    }
}

}  // namespace
}  // namespace qv::test

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
