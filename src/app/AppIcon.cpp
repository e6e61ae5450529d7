#include "app/AppIcon.h"

#include <QColor>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <optional>
#include <utility>

#include "core/menubar/MenuBarIcon.h"
#include "ui/common/ImagePainter.h"

namespace qv {

namespace {

// In the 100 x 100 design square: the rounded background, and the square the glyph fills.
constexpr double cornerRadius = 22;
constexpr double glyphInset = 14;
const char* const background = "#c96442";

// QString::number ignores the user's locale, so the decimal separator is a point, as SVG requires.
QString number(double value) { return QString::number(value, 'f', 3); }

}  // namespace

QString AppIcon::svg() {
    // With a design size of 100 this is (100 - 2 * 14) / 100 = 0.72; moved by 14, the glyph then
    // spans 14 to 86 and sits centred.
    const double scale = (MenuBarIcon::designSize - 2 * glyphInset) / MenuBarIcon::designSize;
    QString rays;
    // Each ray is a subpath of its own from the common centre, so the rays are stroked without
    // being joined end to end.
    for (const Point& end : MenuBarIcon::designRayEnds)
        rays += QStringLiteral("M%1 %2L%3 %4").arg(number(MenuBarIcon::designRayCentre.x), number(MenuBarIcon::designRayCentre.y),
                                                   number(end.x), number(end.y));
    QString base;
    // The first point opens the outline with M and later ones extend it with L; the Z in the
    // template closes it.
    for (const Point& point : MenuBarIcon::designBase)
        base += (base.isEmpty() ? QStringLiteral("M") : QStringLiteral("L")) + number(point.x) + QLatin1Char(' ') +
                number(point.y);
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">\n"
               "  <rect width=\"100\" height=\"100\" rx=\"%1\" fill=\"%2\"/>\n"
               "  <g transform=\"translate(%3 %3) scale(%4)\" fill=\"#ffffff\" stroke=\"#ffffff\">\n"
               "    <path d=\"%5\" fill=\"none\" stroke-width=\"%6\" stroke-linecap=\"round\"/>\n"
               "    <path d=\"%7Z\" stroke=\"none\"/>\n"
               "  </g>\n"
               "</svg>\n")
        .arg(number(cornerRadius), QString::fromLatin1(background), number(glyphInset), number(scale), rays,
             number(MenuBarIcon::designLineWidth), base);
}

QImage AppIcon::image(int edge) {
    QImage result(edge, edge, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised, so without this the corners outside the rounded
    // square would hold garbage.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Pixels per design unit: an edge of 50 gives 0.5, hence a corner radius of 11 and an inset of
    // 7.
    const double unit = edge / MenuBarIcon::designSize;
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, edge, edge), cornerRadius * unit, cornerRadius * unit);
    painter.fillPath(square, QColor(QString::fromLatin1(background)));
    const double inset = glyphInset * unit;
    ImagePainter::paint(painter, QRectF(inset, inset, edge - 2 * inset, edge - 2 * inset),
                        MenuBarIcon::image(edge), Qt::white);
    painter.end();
    return result;
}

namespace {

// The drawn icon, drawn at each request in the size asked for and not kept: the agent holds
// no image of it while no window of its own is being made.
class DrawnIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->drawImage(rect, AppIcon::image(std::min(rect.width(), rect.height())));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(AppIcon::image(std::min(size.width(), size.height())));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int edge : {16, 24, 32, 48, 64, 96, 128, 256}) sizes.append(QSize(edge, edge));
        return sizes;
    }
    QIconEngine* clone() const override { return new DrawnIconEngine; }
};

// The theme's icon where one is installed, else the drawn one. Which of the two is decided when
// the icon is first used, not when it is made: looking it up reads the icon themes' index files
// and folders, which the agent's start, up to its tray icon, does not wait for.
class ThemeOrDrawnIconEngine : public QIconEngine {
public:
    explicit ThemeOrDrawnIconEngine(QString name) : name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        chosen().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return chosen().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return chosen().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return chosen().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return chosen().availableSizes(mode, state);
    }
    QString iconName() override { return chosen().name(); }
    // Either of the two has a picture: known without looking.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("ThemeOrDrawnIconEngine"); }
    QIconEngine* clone() const override { return new ThemeOrDrawnIconEngine(*this); }

private:
    const QIcon& chosen() {
        if (!chosen_) {
            const QIcon themed = QIcon::fromTheme(name_);
            chosen_ = themed.isNull() ? QIcon(new DrawnIconEngine) : themed;
        }
        return *chosen_;
    }

    QString name_;
    std::optional<QIcon> chosen_;
};

}  // namespace

QIcon AppIcon::icon() { return QIcon(new ThemeOrDrawnIconEngine(QStringLiteral("quillvesper"))); }

}  // namespace qv
