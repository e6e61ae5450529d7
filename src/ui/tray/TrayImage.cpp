#include "ui/tray/TrayImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/common/ImagePainter.h"

namespace qv {

namespace {

constexpr std::string_view dotCharacter = "\u25CF";
// Fractions of the slot's edge.
constexpr qreal largestDot = 0.5;
constexpr qreal dotGap = 0.04;
// The glyph's extent in the icon's design square (rays with their round caps, the base):
// it is this, not the square, that fills the slot.
constexpr qreal glyphTop = 4, glyphBottom = 94, glyphCentreX = 50;
// Strokes thinner than this blur into the panel at tray sizes.
constexpr qreal minimumStroke = 1.75;
// A dot's rim, in the glyph's colour, in pixels (thinner on the smallest dots, so that their
// colour still shows), and the gap cut round it out of the glyph.
constexpr qreal dotRimFraction = 0.2;
constexpr qreal smallestDotRim = 1.0, largestDotRim = 1.5;
constexpr qreal dotClearance = 1.5;

}  // namespace

std::vector<QColor> TrayImage::dotColors(const std::vector<TitleRun>& runs, const QColor& labelColor) {
    std::vector<QColor> colors;
    for (const auto& run : runs) {
        const QColor color = run.color ? ImagePainter::toQColor(*run.color) : labelColor;
        for (auto at = run.text.find(dotCharacter); at != std::string::npos;
             at = run.text.find(dotCharacter, at + dotCharacter.size()))
            colors.push_back(color);
    }
    return colors;
}

QString TrayImage::text(const std::vector<TitleRun>& runs) {
    QString result;
    for (const auto& run : runs) result += QString::fromStdString(run.text);
    result.remove(QString::fromUtf8(dotCharacter.data(), static_cast<qsizetype>(dotCharacter.size())));
    return result.trimmed();
}

QRectF TrayImage::iconRect(int /*count*/, qreal edge) {
    // The design square scaled so that the glyph spans the slot's height, centred across.
    const qreal unit = edge / (glyphBottom - glyphTop);
    const qreal square = 100 * unit;
    return {edge / 2 - glyphCentreX * unit, -glyphTop * unit, square, square};
}

QRectF TrayImage::dotRect(int index, int count, qreal edge) {
    // A row along the bottom, against the right edge, over the glyph's base: the rays above
    // stay clear, and a single dot leaves the notch in view.
    // On whole pixels: a dot of a few pixels blurs otherwise.
    const qreal gap = std::max<qreal>(1, std::round(edge * dotGap));
    const qreal diameter =
        std::max<qreal>(1, std::floor(std::min(edge * largestDot, (edge - (count - 1) * gap) / count)));
    const qreal rowWidth = count * diameter + (count - 1) * gap;
    const qreal left = std::round(edge - rowWidth);
    return {left + index * (diameter + gap), std::round(edge - diameter), diameter, diameter};
}

QPixmap TrayImage::compose(const ImageDescription& icon, const std::vector<QColor>& dots, int edge, qreal dpr,
                           const QColor& templateColor) {
    const int pixels = static_cast<int>(std::ceil(edge * dpr));
    QPixmap result(pixels, pixels);
    result.setDevicePixelRatio(dpr);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const int count = static_cast<int>(dots.size());
    ImagePainter::paint(painter, iconRect(count, edge), icon, templateColor, minimumStroke);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // A gap round every dot, cut out of the glyph: beyond a dot's rim lies the panel (or the
    // halo), never the glyph, so a rim in the glyph's colour stands out from it as the glyph does.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    for (int i = 0; i < count; ++i)
        painter.drawEllipse(dotRect(i, count, edge).adjusted(-dotClearance, -dotClearance, dotClearance, dotClearance));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i < count; ++i) {
        const QRectF at = dotRect(i, count, edge);
        const qreal rim = std::clamp(at.width() * dotRimFraction, smallestDotRim, largestDotRim);
        painter.setBrush(templateColor);
        painter.drawEllipse(at);
        painter.setBrush(dots[i]);
        painter.drawEllipse(at.adjusted(rim, rim, -rim, -rim));
    }
    painter.end();
    return result;
}

QImage TrayImage::composeWithHalo(const ImageDescription& icon, const std::vector<QColor>& dots, int edge,
                                  const QColor& templateColor, const QColor& halo) {
    // The shapes drawn a little smaller, so that the rim stays inside the slot.
    const int inset = std::max(1, edge / 16);
    QImage shapes = compose(icon, dots, edge - 2 * inset, 1, templateColor).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    QImage rim = shapes;
    QPainter tint(&rim);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(rim.rect(), halo);
    tint.end();

    QImage result(edge, edge, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    for (int dx = -inset; dx <= inset; dx += inset)
        for (int dy = -inset; dy <= inset; dy += inset)
            if (dx || dy) painter.drawImage(inset + dx, inset + dy, rim);
    painter.drawImage(inset, inset, shapes);
    painter.end();
    return result;
}

QIcon TrayImage::icon(const ImageDescription& icon, const std::vector<QColor>& dots,
                      const QColor& templateColor) {
    QIcon result;
    for (int edge : edges) result.addPixmap(compose(icon, dots, edge, 1, templateColor));
    result.addPixmap(compose(icon, dots, 64, 1, templateColor));
    return result;
}

}  // namespace qv
