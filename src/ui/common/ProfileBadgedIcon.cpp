/*
 * Paints a base icon with a profile's colour dot over its lower right corner and hands the result
 * out in the forms its callers need. The constructor settles the base once, either a theme icon
 * with its name or a plain image, and nothing changes it afterwards. png() and windowIcon() both
 * draw through image() and only repack its pixels, while stamp() draws nothing and puts the base
 * and the dot's colour into words.
 */
#include "ui/common/ProfileBadgedIcon.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

#include "core/profiles/ProfileColor.h"
#include "linux/image/PngEncoding.h"
#include "ui/common/ImagePainter.h"

namespace qv {

namespace {

// The dot covers the lower right corner: large enough to tell at 16 pixels, small enough to
// leave the icon recognisable.
constexpr qreal dotFraction = 0.5;
constexpr qreal smallestDot = 7;

}  // namespace

QStringList ProfileBadgedIcon::claudeIconNames() {
    return {QStringLiteral("claude-desktop"), QStringLiteral("claude"), QStringLiteral("Claude")};
}

ProfileBadgedIcon::ProfileBadgedIcon(QImage fallback, bool dark) : dark_(dark) {
    for (const QString& name : claudeIconNames()) {
        if (!QIcon::hasThemeIcon(name)) continue;
        base_ = QIcon::fromTheme(name);
        baseName_ = name;
        // Returning here leaves fallback_ null. image() tests fallback_ first, so a null one is
        // what lets the theme icon be drawn.
        return;
    }
    fallback_ = std::move(fallback);
}

ProfileBadgedIcon::ProfileBadgedIcon(QIcon base, QString baseName, bool dark)
    : base_(std::move(base)), baseName_(std::move(baseName)), dark_(dark) {}

QRectF ProfileBadgedIcon::dotRect(int pixels) {
    // At 16 pixels the dot is 8 wide and starts at (8, 8). At 10, half would be 5, so the minimum
    // of 7 applies and it starts at (3, 3). Below 7 it is held to the icon's own edge.
    const qreal edge = std::min<qreal>(pixels, std::max(smallestDot, pixels * dotFraction));
    return QRectF(pixels - edge, pixels - edge, edge, edge);
}

QImage ProfileBadgedIcon::image(const std::string& profileName, int pixels) const {
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!fallback_.isNull()) {
        painter.drawImage(QRect(0, 0, pixels, pixels), fallback_);
    } else if (!base_.isNull()) {
        // An icon paints no larger than its largest image: that one is scaled up to fill the square.
        const QPixmap largest = base_.pixmap(QSize(pixels, pixels));
        painter.drawPixmap(QRect(0, 0, pixels, pixels), largest, largest.rect());
    }
    // The last argument keeps the dark ring at least one pixel wide: at 16 pixels a tenth of the
    // 8-pixel dot would be 0.8.
    ImagePainter::paint(painter, dotRect(pixels), ProfileColor::dotImage(profileName, false, dark_),
                        ImagePainter::templateColor(dark_), 1);
    painter.end();
    return result;
}

std::string ProfileBadgedIcon::png(const std::string& profileName, int pixels, const char* markKey,
                                   const char* markValue) const {
    return encodePng(image(profileName, pixels), {{markKey, markValue}}).toStdString();
}

std::vector<std::uint32_t> ProfileBadgedIcon::windowIcon(const std::string& profileName,
                                                         const std::vector<int>& sizes) const {
    std::vector<std::uint32_t> icon;
    for (const int pixels : sizes) {
        // image() paints with premultiplied alpha, but the window icon takes plain colour values,
        // so half-transparent red goes from 0x80800000 to 0x80ff0000. Each QRgb is then already
        // one 0xAARRGGBB value.
        const QImage drawn = image(profileName, pixels).convertToFormat(QImage::Format_ARGB32);
        icon.push_back(static_cast<std::uint32_t>(pixels));
        icon.push_back(static_cast<std::uint32_t>(pixels));
        for (int y = 0; y < pixels; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            icon.insert(icon.end(), line, line + pixels);
        }
    }
    return icon;
}

std::string ProfileBadgedIcon::stamp(const std::string& profileName) const {
    const QColor color = ImagePainter::toQColor(ProfileColor::dotColor(profileName, dark_));
    // An empty name means the base did not come from the theme by name. A stamp reads like "claude
    // #3366cc", the colour without its alpha.
    const QString base = baseName_.isEmpty() ? QStringLiteral("(own)") : baseName_;
    return (base + QLatin1Char(' ') + color.name(QColor::HexRgb)).toStdString();
}

}  // namespace qv
