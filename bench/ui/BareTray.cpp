// The floor for the agent's start-up time and memory: a bare Qt tray program
// with an icon and a small menu, nothing else.
//
//   bench_bare_tray [--window-on-signal]
//
// With --window-on-signal, each SIGUSR1 shows a window comparable to the agent's Manage window
// (three tabs: a table of twenty rows with a detail line and a small form, check boxes and a
// button, an icon and a few lines of text), which is deleted when it is closed, as a plain Qt
// program closes a window it does not need to keep: the floor for what showing and closing
// such a window leaves behind.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

QWidget* comparableWindow(const QPixmap& pixmap) {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("bare window"));
    auto* tabs = new QTabWidget;

    auto* profiles = new QWidget;
    auto* profilesLayout = new QVBoxLayout(profiles);
    auto* table = new QTableWidget(20, 1);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    for (int row = 0; row < 20; ++row) {
        auto* item = new QTableWidgetItem(QStringLiteral("profile %1").arg(row));
        item->setIcon(QIcon(pixmap));
        table->setItem(row, 0, item);
    }
    profilesLayout->addWidget(table);
    auto* buttons = new QHBoxLayout;
    for (const char* text : {"+", "-"}) {
        auto* button = new QToolButton;
        button->setText(QString::fromLatin1(text));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    profilesLayout->addLayout(buttons);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Claude Desktop data:"), new QLabel(QStringLiteral("~/.config/Claude")));
    form->addRow(QStringLiteral("Name:"), new QLineEdit);
    form->addRow(QStringLiteral("Claude Code data:"), new QLineEdit);
    profilesLayout->addLayout(form);
    auto* create = new QPushButton(QStringLiteral("Create"));
    profilesLayout->addWidget(create);

    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);
    for (const char* text : {"Launch at login", "Show tags as dots", "Check for updates automatically"})
        settingsLayout->addWidget(new QCheckBox(QString::fromLatin1(text)));
    settingsLayout->addWidget(new QPushButton(QStringLiteral("Check Now")));

    auto* about = new QWidget;
    auto* aboutLayout = new QVBoxLayout(about);
    auto* icon = new QLabel;
    icon->setPixmap(pixmap.scaled(64, 64));
    aboutLayout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("bare window"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    aboutLayout->addWidget(title);
    aboutLayout->addWidget(new QLabel(QStringLiteral("A window to show and close, nothing else.")));

    tabs->addTab(profiles, QStringLiteral("Profiles"));
    tabs->addTab(settings, QStringLiteral("Settings"));
    tabs->addTab(about, QStringLiteral("About"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(tabs);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(3, 3, 16, 16));
    }

    QMenu menu;
    menu.addAction(QStringLiteral("Nothing here"))->setEnabled(false);
    menu.addSeparator();
    QAction* quit = menu.addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);

    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(QStringLiteral("bare tray"));
    tray.setContextMenu(&menu);
    QObject::connect(&tray, &QSystemTrayIcon::activated, &menu, [&](QSystemTrayIcon::ActivationReason reason) {
        // A press soon after the previous one comes as a double click; it is a click all the same.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) menu.popup(QCursor::pos());
    });
    tray.show();

    std::unique_ptr<QSocketNotifier> windowSignal;
    if (argc > 1 && std::strcmp(argv[1], "--window-on-signal") == 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        windowSignal = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(windowSignal.get(), &QSocketNotifier::activated, &app, [&] {
            char byte;
            [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
            QWidget* window = comparableWindow(pixmap);
            window->show();
        });
        ::signal(SIGUSR1, onSignal);
    }
    return app.exec();
}
