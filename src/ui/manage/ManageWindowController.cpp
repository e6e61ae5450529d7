#include "ui/manage/ManageWindowController.h"

#include <QCheckBox>

#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include "core/manage/ProfileListLayout.h"
#include "core/update/UpdateChecker.h"
#include "ui/manage/AboutViewController.h"
#include "ui/manage/ProfilesViewController.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/manage/ClaudeLocationOption.h"
#include "ui/manage/LinkHandlerOption.h"
#include "core/claude/DesktopSession.h"
#include "ui/manage/SettingsViewController.h"

namespace qv {

ManageWindowController::ManageWindowController(ManageWindowPorts ports)
    : window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle(QStringLiteral("quillvesper"));
    window_->setAccessibleName(QStringLiteral("quillvesper"));
    // Titled, closable and minimisable; the size follows the content, never the user.
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    window_->resize(initialWidth, initialHeight);

    // As large as the largest tab, so that the window keeps its size from tab to tab.
    tabs_ = new QTabWidget(window_.get());
    tabs_->setAccessibleName(QStringLiteral("quillvesper"));
    profilesVC_ = new ProfilesViewController(ports, tabs_);
    settingsVC_ = new SettingsViewController(
        SettingsPorts{ports.launchAtLogin, ports.updateChecker, ports.tagStyle, ports.alerts, ports.mainQueue,
                      ports.workspace},
        tabs_);
    settingsVC_->addOption(new ClaudeLocationOption(ports.claude));
    if (ports.linkHandlers) settingsVC_->addOption(new LinkHandlerOption(*ports.linkHandlers));
    if (ports.desktop && ports.desktop->abilities().offersThroughXWayland()) {
        auto* option = new QCheckBox(QString::fromUtf8(DesktopAbilities::throughXWaylandTitle));
        option->setAccessibleName(option->text());
        option->setChecked(ports.desktop->throughXWayland());
        // toggled, not clicked, as the identity option below.
        QObject::connect(option, &QCheckBox::toggled, option, [this, desktop = ports.desktop](bool on) {
            desktop->setThroughXWayland(on);
            refreshDesktopNote();
        });
        settingsVC_->addOption(option);
    }
    if (ports.desktop) {
        // Each profile's own entry and icon in the desktop's launcher, taskbar and dock.
        auto* option = new QCheckBox(QString::fromUtf8(DesktopIdentity::optionTitle));
        option->setAccessibleName(option->text());
        option->setChecked(ports.desktop->identity().enabled());
        // toggled, not clicked: assistive technology toggles a check box without a click, and
        // nothing else sets this one once it is built.
        QObject::connect(option, &QCheckBox::toggled, option,
                         [desktop = ports.desktop](bool on) { desktop->identity().setEnabled(on); });
        settingsVC_->addOption(option);
    }
    desktop_ = ports.desktop;
    // A tag hidden meanwhile changes the line while the window is open.
    if (desktop_) desktop_->setSettingsNoteObserver([this] { refreshDesktopNote(); });
    aboutVC_ = new AboutViewController(ports.updateChecker.displayVersion(), ports.sourceURL, tabs_);
    // In the order of the tabs' numbers, so that a tab selects its page by index.
    tabs_->addTab(profilesVC_, QStringLiteral("Profiles"));
    tabs_->addTab(settingsVC_, QStringLiteral("Settings"));
    tabs_->addTab(aboutVC_, QStringLiteral("About"));
    // The tabs tell of their changes; the shell's callbacks may be set later, or again.
    QObject::connect(profilesVC_, &ProfilesViewController::changed, profilesVC_, [this] {
        if (onProfilesChanged_) onProfilesChanged_();
    });
    QObject::connect(settingsVC_, &SettingsViewController::overlayStyleChanged, settingsVC_, [this] {
        if (onOverlayStyleChanged_) onOverlayStyleChanged_();
    });

    // Ctrl+Tab and Ctrl+PageDown go to the next tab, with Shift or PageUp to the previous,
    // wherever the focus is in the window (a list or a field would keep the keys otherwise).
    const auto stepTabs = [this](int step) {
        const int count = tabs_->count();
        tabs_->setCurrentIndex((tabs_->currentIndex() + step + count) % count);
    };
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* shortcut = new QShortcut(keys, window_.get());
        QObject::connect(shortcut, &QShortcut::activated, window_.get(), [stepTabs, step] { stepTabs(step); });
    }

    // Escape closes the add form when it is open on the tab shown, else the window, as does
    // Ctrl+W (and the desktop's own close key).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window_.get());
    QObject::connect(escape, &QShortcut::activated, window_.get(), [this] {
        if (tabs_->currentWidget() == profilesVC_ && profilesVC_->cancelAddForm()) return;
        window_->close();
    });
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(QKeySequence::Close)}) {
        if (keys.isEmpty() || keys == QKeySequence(Qt::CTRL | Qt::Key_Tab)) continue;
        auto* close = new QShortcut(keys, window_.get());
        QObject::connect(close, &QShortcut::activated, window_.get(), [this] { window_->close(); });
    }

    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(tabs_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Centred here, once; later openings keep wherever the user left it.
    layout->activate();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

ManageWindowController::~ManageWindowController() {
    if (desktop_) desktop_->setSettingsNoteObserver({});
}

void ManageWindowController::update(const std::vector<ProfileInfo>& infos) {
    infos_ = infos;
    refreshDesktopNote();
    profilesVC_->setInfos(infos);
    profilesVC_->setTableHeight(ProfileListLayout::tableHeight(static_cast<int>(infos.size())));
    profilesVC_->refreshForSelection();
}

void ManageWindowController::refreshDesktopNote() {
    if (!desktop_) return;
    const auto note = desktop_->settingsNote(infos_);
    settingsVC_->setDesktopNote(note ? QString::fromStdString(*note) : QString());
}

void ManageWindowController::show(std::optional<Tab> tab) {
    if (tab) tabs_->setCurrentIndex(static_cast<int>(*tab));
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

void ManageWindowController::setOnProfilesChanged(std::function<void()> callback) {
    onProfilesChanged_ = std::move(callback);
}

void ManageWindowController::setOnOverlayStyleChanged(std::function<void()> callback) {
    onOverlayStyleChanged_ = std::move(callback);
}

}  // namespace qv
