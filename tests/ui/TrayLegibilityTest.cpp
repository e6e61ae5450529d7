// What a panel shows of the agent, measured: the dots' contrast on dark and light menus and
// panels, and the tray icon's legibility at the sizes panels use. The composed icons are
// kept as pictures under the build folder (artifacts/tray-icon) to be looked at.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>

#include "core/menubar/MenuBarIcon.h"
#include "ui/common/ImagePainter.h"
#include "ui/tray/TrayImage.h"

namespace qv::test {
namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The image pixel for pixel over a background.
QImage onBackground(QImage image, const QColor& background) {
    image.setDevicePixelRatio(1);
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(background);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    return result;
}

// How well a round shape stands out from what surrounds it: along each of 72 directions, the
// best contrast of a pixel of its rim (its centre within `depth` inside the edge, near that
// direction) with the first pixel outside the edge (the one holding the point half a pixel
// beyond it; the background beyond the image); the worst direction counts. An outline that
// vanishes on any side fails.
double edgeContrast(const QImage& drawn, const QRectF& circle, double depth, const QColor& background) {
    const QPointF centre = circle.center();
    const double radius = circle.width() / 2;
    double worst = 1e9;
    for (int step = 0; step < 72; ++step) {
        const double angle = step * 5 * std::numbers::pi / 180;
        const QPoint beyond(static_cast<int>(std::floor(centre.x() + (radius + 0.5) * std::cos(angle))),
                            static_cast<int>(std::floor(centre.y() + (radius + 0.5) * std::sin(angle))));
        const QColor outside = drawn.rect().contains(beyond) ? drawn.pixelColor(beyond) : background;
        double best = 1;
        const QRect box = circle.toAlignedRect() & drawn.rect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QPointF at(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                const double distance = std::hypot(at.x(), at.y());
                double apart = std::abs(std::atan2(at.y(), at.x()) - angle);
                apart = std::min(apart, 2 * std::numbers::pi - apart);
                // Within the rim, and within a pixel of the direction's line at that distance.
                if (distance > radius || distance < radius - depth || apart * distance > 1.0) continue;
                best = std::max(best, contrast(drawn.pixelColor(x, y), outside));
            }
        worst = std::min(worst, best);
    }
    return worst;
}

// The colours a profile can take: every third of the 360 hues, in either appearance, at full
// strength and faded.
std::vector<QColor> everyProfileColour() {
    std::vector<QColor> colours;
    for (int hue = 0; hue < 360; hue += 3)
        for (const auto& [saturation, value] : {std::pair{0.9, 1.0}, std::pair{1.0, 0.55}})
            for (const double alpha : {1.0, 0.3})
                colours.push_back(QColor::fromHsvF(hue / 360.0f, static_cast<float>(saturation),
                                                   static_cast<float>(value), static_cast<float>(alpha)));
    return colours;
}

ImageDescription dotOf(const QColor& colour, double pointSize = 10) {
    ImageDescription dot;
    dot.kind = ImageDescription::Kind::dot;
    dot.pointSize = pointSize;
    dot.color = {colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
    return dot;
}

const std::vector<QColor> darkBackgrounds = {QColor(0x1e, 0x1e, 0x1e), QColor(0x2b, 0x2b, 0x2b), QColor(0x3c, 0x3c, 0x3c)};
const std::vector<QColor> lightBackgrounds = {QColor(0xff, 0xff, 0xff), QColor(0xf6, 0xf5, 0xf4), QColor(0xe0, 0xe0, 0xe0)};

TEST(TrayLegibilityTest, MenuDotsStandOutOnDarkAndLightMenusWhateverTheirColour) {
    std::vector<QColor> backgrounds = darkBackgrounds;
    backgrounds.insert(backgrounds.end(), lightBackgrounds.begin(), lightBackgrounds.end());
    for (const QColor& background : backgrounds) {
        double worst = 1e9;
        QColor worstColour;
        for (const QColor& colour : everyProfileColour()) {
            // As exported for a host's menu: 10 points at twice the density.
            const QImage dot = onBackground(ImagePainter::pixmap(dotOf(colour), 2, Qt::black).toImage(), background);
            const double measured = edgeContrast(dot, QRectF(0, 0, 20, 20), 20 * 2 * ImagePainter::dotRimFraction,
                                                 background);
            if (measured < worst) {
                worst = measured;
                worstColour = colour;
            }
        }
        std::cout << "menu " << background.name().toStdString() << ": the least contrast of a dot is " << worst
                  << ":1 (" << worstColour.name(QColor::HexArgb).toStdString() << ")\n";
        EXPECT_GE(worst, 3.0) << "on " << background.name().toStdString() << ", "
                              << worstColour.name(QColor::HexArgb).toStdString();
    }
}

// The panels the tray icon is checked on: a dark one and a light one.
struct Panel {
    const char* name;
    QColor background;
    bool dark;
};
const Panel panels[] = {{"dark", QColor(0x2b, 0x2b, 0x2b), true}, {"light", QColor(0xe8, 0xe8, 0xe8), false}};
const QColor profileColours[] = {QColor::fromHsvF(174 / 360.0f, 0.9f, 1.0f), QColor::fromHsvF(340 / 360.0f, 0.9f, 1.0f),
                                 QColor::fromHsvF(61 / 360.0f, 0.9f, 1.0f)};

// The icon as an XEmbed tray shows it (in the colour that suits the panel) and as a
// StatusNotifierItem host does (light, rimmed dark, the panel unknown).
QImage trayIcon(int edge, int dots, const Panel& panel, bool statusNotifier) {
    const std::vector<QColor> colours(std::begin(profileColours), std::begin(profileColours) + dots);
    if (statusNotifier)
        return TrayImage::composeWithHalo(MenuBarIcon::image(), colours, edge, ImagePainter::templateColor(true),
                                          ImagePainter::templateColor(false));
    return TrayImage::compose(MenuBarIcon::image(), colours, edge, 1, ImagePainter::templateColor(panel.dark)).toImage();
}

TEST(TrayLegibilityTest, TheIconFillsTheSlotWithSolidStrokesFromSixteenPixelsUp) {
    for (const int edge : {16, 22, 24}) {
        SCOPED_TRACE(edge);
        const QImage icon = trayIcon(edge, 0, panels[0], false);
        int top = edge, bottom = -1, left = edge, right = -1, solidInRays = 0;
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                const int alpha = icon.pixelColor(x, y).alpha();
                if (alpha > 128) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
                if (alpha >= 250 && y < edge * 0.55) ++solidInRays;
            }
        std::cout << edge << " px: the glyph is " << right - left + 1 << " x " << bottom - top + 1 << " px, "
                  << solidInRays << " solid pixels in its rays\n";
        EXPECT_GE(bottom - top + 1, edge * 0.85) << "the glyph's height";
        EXPECT_GE(right - left + 1, edge * 0.65) << "the glyph's width";
        EXPECT_GE(solidInRays, edge) << "the rays blur away";
    }
}

TEST(TrayLegibilityTest, RunningProfilesDotsAreLargeAndStandOutOnDarkAndLightPanels) {
    const QString folder = QStringLiteral(QV_TRAY_ARTIFACTS);
    QDir().mkpath(folder);
    std::map<int, double> worstAt;  // the least contrast of a dot's edge with its surround, by size
    for (const int edge : {16, 22, 24})
        for (const Panel& panel : panels)
            for (const bool statusNotifier : {false, true}) {
                SCOPED_TRACE(std::to_string(edge) + " px, " + panel.name + (statusNotifier ? ", D-Bus" : ", XEmbed"));
                // The pictures: no, one, two and three running profiles, side by side on the panel.
                const int gap = 6;
                QImage strip(4 * edge + 5 * gap, edge + 2 * gap, QImage::Format_RGB32);
                strip.fill(panel.background);
                QPainter painter(&strip);
                for (int dots = 0; dots <= 3; ++dots) {
                    const QImage icon = trayIcon(edge, dots, panel, statusNotifier);
                    painter.drawImage(gap + dots * (edge + gap), gap, icon);
                    const QImage shown = onBackground(icon, panel.background);
                    // Inside a halo the shapes are drawn a little smaller, the rim around them.
                    const int inset = statusNotifier ? std::max(1, edge / 16) : 0;
                    for (int i = 0; i < dots; ++i) {
                        const QRectF at = TrayImage::dotRect(i, dots, edge - 2 * inset).translated(inset, inset);
                        EXPECT_GE(at.width(), edge * 0.25) << dots << " dots";
                        // Its colour shows in the middle, and its rim stands out from whatever lies
                        // beside it, glyph or panel, at every edge.
                        const QColor middle =
                            shown.pixelColor(static_cast<int>(at.center().x()), static_cast<int>(at.center().y()));
                        const double hueApart = std::abs(middle.hsvHueF() - profileColours[i].hsvHueF());
                        EXPECT_TRUE(std::min(hueApart, 1 - hueApart) < 0.05 && middle.hsvSaturationF() > 0.5)
                            << "dot " << i << " of " << dots << " lost its colour: " << middle.name().toStdString();
                        const double measured = edgeContrast(shown, at, std::max(1.5, at.width() * 0.25),
                                                             panel.background);
                        EXPECT_GE(measured, 3.0) << "dot " << i << " of " << dots << " meets its surroundings at "
                                                 << measured << ":1";
                        worstAt[edge] = std::min(worstAt.count(edge) ? worstAt[edge] : 1e9, measured);
                    }
                }
                painter.end();
                const QString name = QStringLiteral("%1/tray-%2px-%3-%4")
                                         .arg(folder)
                                         .arg(edge)
                                         .arg(QString::fromUtf8(panel.name))
                                         .arg(statusNotifier ? QStringLiteral("dbus") : QStringLiteral("xembed"));
                EXPECT_TRUE(strip.save(name + QStringLiteral(".png")));
                // Eight times as large, pixel for pixel, for looking at.
                EXPECT_TRUE(strip.scaled(strip.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .save(name + QStringLiteral("-x8.png")));
            }
    for (const auto& [edge, worst] : worstAt)
        std::cout << edge << " px: the least contrast of a dot's edge with what surrounds it is " << worst << ":1\n";
}

}  // namespace
}  // namespace qv::test
