#pragma once

#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <map>
#include <tuple>
#include <vector>

#include "platform/Menu.h"

class QAction;
class QMenu;
class QStyle;

namespace qv {

// A QMenu built from item descriptions. Each action keeps the item's represented
// object as its data. Key equivalents show and work (Ctrl in place of Command)
// while the menu is open.
class QtMenu : public QObject, public Menu {
    Q_OBJECT
public:
    explicit QtMenu(QMenu& menu, QObject* parent = nullptr);
    ~QtMenu() override;

    void removeAllItems() override;
    void addItem(const MenuItem& item) override;

    // Dots and other non-template images are drawn in their own colour; template
    // images take this one.
    void setTemplateColor(const QColor& color);

    QMenu& qmenu() { return menu_; }

    static QKeySequence keySequence(const KeyEquivalent& key);

Q_SIGNALS:
    // An item with an action was chosen, with the modifiers held at that moment.
    void chosen(const MenuItem& item, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(QMenu& menu, const MenuItem& item);
    QIcon icon(const ImageDescription& image);
    void watch(QMenu& menu);
    static void releaseDrawingBuffer(QMenu& menu);
    void choose(const MenuItem& item);
    bool triggerKeyEquivalent(const QKeySequence& pressed);

    QMenu& menu_;
    QColor templateColor_;
    QStyle* style_;  // owned as a child of this object
    using IconKey = std::tuple<int, double, double, double, double, double, bool, unsigned>;
    std::map<IconKey, QIcon> icons_;
    std::vector<QPointer<QMenu>> submenus_;
    Qt::KeyboardModifiers eventModifiers_;
};

}  // namespace qv
