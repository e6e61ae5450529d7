/*
 * Builds a fixed-width column of labels under an icon and reports a size to match. The constructor
 * does nearly all the work: the texts it is given become labels once, the icon is made for the
 * palette of that moment, and the layout holds them from then on. Child widgets belong to the Qt
 * parent tree, so nothing here is deleted by hand.
 */
#include "ui/manage/AboutViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/menubar/MenuBarIcon.h"
#include "ui/common/ImagePainter.h"
#include "ui/common/QtAppearance.h"
#include "ui/common/UiStyle.h"

namespace qv {

namespace {

QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A plain container as wide as the text column, holding the widget centred.
QWidget* centred(QWidget* widget, QWidget* parent) {
    // addWidget() makes the container the widget's parent, so the widget lives and dies with it,
    // whatever parent it was created with. The fixed width gives the centring a full column to
    // work in: a 96-pixel icon in 340 pixels gets 122 on each side.
    auto* container = new QWidget(parent);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0, Qt::AlignHCenter);
    container->setFixedWidth(AboutViewController::textWidth);
    return container;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    UiStyle::setTextColor(*label, UiStyle::secondaryTextColor(label->palette()));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace

QPixmap AboutViewController::applicationIcon(const QPalette& palette) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) return icon.pixmap(iconEdge, iconEdge);
    QPixmap pixmap(iconEdge, iconEdge);
    // A new pixmap starts with undefined contents, so it is cleared before the shape is painted
    // over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    ImagePainter::paint(painter, QRectF(0, 0, iconEdge, iconEdge), MenuBarIcon::image(),
                        ImagePainter::templateColor(QtAppearance::isDark(palette)));
    return pixmap;
}

AboutViewController::AboutViewController(const std::string& displayVersion, const std::string& sourceURL,
                                         QWidget* parent)
    : QWidget(parent),
      icon_(new QLabel(this)),
      tagline_(secondaryLabel(QString::fromUtf8(tagline), this)),
      description_(new QLabel(QString::fromUtf8(description), this)),
      source_(secondaryLabel(QStringLiteral("Source: ") + qs(sourceURL), this)),
      version_(secondaryLabel(QStringLiteral("Version: ") + qs(displayVersion), this)) {
    setAccessibleName(QStringLiteral("About"));

    icon_->setPixmap(applicationIcon(palette()));
    icon_->setFixedSize(iconEdge, iconEdge);
    icon_->setAccessibleName(QStringLiteral("quillvesper icon"));

    // The description wraps and can be selected and copied; the other lines cannot.
    description_->setWordWrap(true);
    // The fixed width gives word wrap a definite line length, from which the layout can work out
    // the height.
    description_->setFixedWidth(textWidth);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    description_->setAccessibleName(description_->text());

    // Plain text: the address is shown, never opened.
    source_->setTextFormat(Qt::PlainText);
    source_->setFont(UiStyle::smallFont(font()));
    version_->setFont(UiStyle::smallFont(font()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    column->addWidget(centred(icon_, this), 0, Qt::AlignLeading);
    column->addWidget(centred(tagline_, this), 0, Qt::AlignLeading);
    column->addWidget(description_, 0, Qt::AlignLeading);
    column->addWidget(source_, 0, Qt::AlignLeading);
    column->addWidget(version_, 0, Qt::AlignLeading);
}

// The width is 340 + 2 * 20 = 380 whatever the texts. The height is asked of the layout, which
// must already be installed, as the constructor sees to.
QSize AboutViewController::sizeHint() const {
    // Always the text column plus its insets; the height follows the wrapped description.
    return {textWidth + 2 * inset, layout()->sizeHint().height()};
}

}  // namespace qv
