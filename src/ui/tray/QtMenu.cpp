#include "ui/tray/QtMenu.h"

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "ui/common/ImagePainter.h"
#include "ui/tray/MenuCheckStyle.h"
#include "ui/common/Mnemonic.h"

namespace qv {

QtMenu::QtMenu(QMenu& menu, QObject* parent)
    : QObject(parent), menu_(menu), templateColor_(Qt::black), style_(new MenuCheckStyle) {
    style_->setParent(this);
    watch(menu_);
}

QtMenu::~QtMenu() = default;

void QtMenu::setTemplateColor(const QColor& color) { templateColor_ = color; }

void QtMenu::removeAllItems() {
    menu_.clear();
    for (auto& submenu : submenus_)
        if (submenu) submenu->deleteLater();
    submenus_.clear();
}

void QtMenu::addItem(const MenuItem& item) { fill(menu_, item); }

QKeySequence QtMenu::keySequence(const KeyEquivalent& key) {
    const QString text = QString::fromStdString(key.key).toUpper();
    return QKeySequence::fromString(key.command ? QStringLiteral("Ctrl+") + text : text,
                                    QKeySequence::PortableText);
}

void QtMenu::fill(QMenu& menu, const MenuItem& item) {
    if (item.isSeparator) {
        menu.addSeparator();
        return;
    }
    QAction* action = menu.addAction(withoutMnemonics(QString::fromStdString(item.title)));
    action->setEnabled(item.enabled);
    if (item.representedObject) action->setData(QString::fromStdString(*item.representedObject));
    if (item.image) action->setIcon(icon(*item.image));
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
        // The mark shows a state, not a choice: choosing the item leaves it, for the menu
        // is kept as it is while its items stay the same.
        connect(action, &QAction::toggled, action, [action](bool checked) {
            if (!checked) action->setChecked(true);
        });
    }
    if (item.toolTip) action->setToolTip(QString::fromStdString(*item.toolTip));
    if (item.keyEquivalent && !item.keyEquivalent->key.empty()) {
        action->setShortcut(keySequence(*item.keyEquivalent));
        action->setShortcutVisibleInContextMenu(true);
    }
    if (item.submenu) {
        auto* submenu = new QMenu(&menu_);
        submenus_.emplace_back(submenu);
        watch(*submenu);
        for (const auto& child : *item.submenu) fill(*submenu, child);
        action->setMenu(submenu);
    }
    if (item.action != MenuAction::none)
        connect(action, &QAction::triggered, this, [this, item] { choose(item); });
}

QIcon QtMenu::icon(const ImageDescription& image) {
    // The menu is rebuilt at every opening with the same few dots: draw each once.
    const IconKey key{static_cast<int>(image.kind), image.pointSize,    image.color.red, image.color.green,
                      image.color.blue,             image.color.alpha,  image.isTemplate,
                      image.isTemplate ? templateColor_.rgba() : 0u};
    auto found = icons_.find(key);
    if (found == icons_.end()) found = icons_.emplace(key, ImagePainter::icon(image, templateColor_)).first;
    return found->second;
}

void QtMenu::watch(QMenu& menu) {
    menu.setStyle(style_);
    menu.setToolTipsVisible(true);
    menu.installEventFilter(this);
}

void QtMenu::choose(const MenuItem& item) {
    // The event that chose the item, or the keyboard as it is now when there was none.
    const Qt::KeyboardModifiers modifiers = eventModifiers_ | QGuiApplication::queryKeyboardModifiers();
    eventModifiers_ = {};
    Q_EMIT chosen(item, modifiers);
}

bool QtMenu::eventFilter(QObject* watched, QEvent* event) {
    if (!qobject_cast<QMenu*>(watched)) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        eventModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        eventModifiers_ = key->modifiers();
        // An open popup menu does not see application shortcuts: match them here.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return triggerKeyEquivalent(QKeySequence(key->keyCombination()));
        break;
    }
    case QEvent::Hide:
        releaseDrawingBuffer(*static_cast<QMenu*>(watched));
        break;
    default:
        break;
    }
    return false;
}

void QtMenu::releaseDrawingBuffer(QMenu& menu) {
    // A hidden menu keeps the buffer it was drawn in, a shared memory segment with the X server
    // as big as the menu (half a megabyte for twenty profiles), until it is shown again. Shrunk
    // here, it is made anew at the menu's size when the menu is next drawn, which costs a
    // fraction of the opening; the native window itself stays, so reopening is as quick as ever.
    if (QBackingStore* store = menu.backingStore()) store->resize(QSize(1, 1));
}

bool QtMenu::triggerKeyEquivalent(const QKeySequence& pressed) {
    // Search the whole menu, submenus included, whichever of them has the keyboard.
    std::function<QAction*(QMenu&)> find = [&](QMenu& in) -> QAction* {
        for (QAction* action : in.actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() &&
                action->shortcut().matches(pressed) == QKeySequence::ExactMatch)
                return action;
            if (action->menu())
                if (QAction* found = find(*action->menu())) return found;
        }
        return nullptr;
    };
    QAction* action = find(menu_);
    if (!action) return false;
    // Close the menu as a click would, then run the item.
    for (int open = 0; open < 16 && QApplication::activePopupWidget(); ++open)
        QApplication::activePopupWidget()->close();
    QPointer<QAction> guard(action);
    if (guard) guard->trigger();
    return true;
}

}  // namespace qv
