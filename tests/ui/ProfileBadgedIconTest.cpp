// The profiles' badged icons as the entries and the windows get them.
#include <cstdint>

#include <gtest/gtest.h>

#include <malloc.h>

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include "core/profiles/ProfileColor.h"
#include "linux/system/ProfileDesktopEntries.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/ImagePainter.h"
#include "ui/common/ProfileBadgedIcon.h"

namespace qv::test {
namespace {

const QColor base(90, 90, 90);

// Claude's icon stands in as one flat square, so what the badge changes shows.
ProfileBadgedIcon badged(bool dark = false) {
    QPixmap square(64, 64);
    square.fill(base);
    return ProfileBadgedIcon(QIcon(square), QStringLiteral("claude-desktop"), dark);
}

QColor dotColor(const std::string& name, bool dark) {
    return ImagePainter::toQColor(ProfileColor::dotColor(name, dark));
}

TEST(ProfileBadgedIconTest, TheDotInTheProfilesColourSitsInTheLowerRightCornerAtEverySize) {
    for (const int pixels : {16, 24, 48, 256}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::to_string(pixels) + (dark ? " dark" : " light"));
            const QImage image = badged(dark).image("work", pixels);
            ASSERT_EQ(image.size(), QSize(pixels, pixels));
            const QPointF centre = ProfileBadgedIcon::dotRect(pixels).center();
            EXPECT_TRUE(sameColor(image.pixelColor(centre.toPoint()), dotColor("work", dark)))
                << image.pixelColor(centre.toPoint()).name().toStdString();
            // The rest of the icon is Claude's: its top left corner and the centre.
            EXPECT_TRUE(sameColor(image.pixelColor(1, 1), base));
            EXPECT_TRUE(sameColor(image.pixelColor(pixels / 4, pixels / 4), base));
            // Large enough to tell at the smallest size, never past the icon.
            EXPECT_GE(ProfileBadgedIcon::dotRect(pixels).width(), std::min(7, pixels));
            EXPECT_TRUE(QRectF(0, 0, pixels, pixels).contains(ProfileBadgedIcon::dotRect(pixels)));
        }
    }
    const QPoint centre = ProfileBadgedIcon::dotRect(48).center().toPoint();
    EXPECT_NE(badged().image("work", 48).pixelColor(centre), badged().image("home", 48).pixelColor(centre));
}

TEST(ProfileBadgedIconTest, ThePngIsTheImageAndCarriesTheMarkTheEntriesLookFor) {
    const std::string png = badged().png("work", 48, ProfileDesktopEntries::iconMarkKeyword,
                                         ProfileDesktopEntries::iconMarkValue);
    EXPECT_TRUE(ProfileDesktopEntries::markedIcon(png));
    QImage read;
    ASSERT_TRUE(read.loadFromData(QByteArray::fromStdString(png), "PNG"));
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32),
              badged().image("work", 48).convertToFormat(QImage::Format_ARGB32));

    // The same image without the mark, or with another value, is not this program's.
    for (const char* value : {"", "false"}) {
        QImage other = badged().image("work", 48);
        if (*value) other.setText(QString::fromUtf8(ProfileDesktopEntries::iconMarkKeyword), QString::fromUtf8(value));
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(other.save(&buffer, "PNG"));
        EXPECT_FALSE(ProfileDesktopEntries::markedIcon(data.toStdString())) << value;
    }
}

TEST(ProfileBadgedIconTest, TheWindowIconHoldsEachSizeAsX11ReadsIt) {
    const std::vector<std::uint32_t> icon = badged().windowIcon("work", {16, 32});
    ASSERT_EQ(icon.size(), 2u + 16 * 16 + 2 + 32 * 32);
    EXPECT_EQ(icon[0], 16u);
    EXPECT_EQ(icon[1], 16u);
    EXPECT_EQ(icon[2 + 16 * 16], 32u);
    EXPECT_EQ(icon[3 + 16 * 16], 32u);
    const QImage image = badged().image("work", 32).convertToFormat(QImage::Format_ARGB32);
    const QPoint centre = ProfileBadgedIcon::dotRect(32).center().toPoint();
    EXPECT_EQ(icon[4 + 16 * 16 + centre.y() * 32 + centre.x()], image.pixel(centre));
    EXPECT_EQ(icon[4 + 16 * 16], image.pixel(0, 0));
}

// Icons over the agent's own image, as the entries of twenty profiles get them at every size:
// what they were drawn from is no longer in use once they are written.
TEST(ProfileBadgedIconTest, IconsDrawnOverAnImageLeaveNothingBehind) {
    // No theme here: the own image is what gets drawn.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    QImage own(256, 256, QImage::Format_ARGB32_Premultiplied);
    own.fill(base);
    const auto drawAll = [&] {
        for (int profile = 0; profile < 20; ++profile)
            for (const int pixels : {16, 32, 48, 64, 128, 256, 512}) {
                // A fresh icon each time, as each entry written asks for one.
                const QImage image = ProfileBadgedIcon(own.copy(), false).image("p" + std::to_string(profile), pixels);
                ASSERT_TRUE(sameColor(image.pixelColor(1, 1), base));
            }
    };
    // What drawing sets up once, the painter's and the dot's, first.
    ASSERT_FALSE(ProfileBadgedIcon(own.copy(), false).image("p", 16).isNull());
    const std::size_t before = mallinfo2().uordblks;
    drawAll();
    const std::size_t after = mallinfo2().uordblks;
    QIcon::setThemeSearchPaths(searchPaths);
    // Twenty profiles' icons are 28 MB; drawn through an icon they would stay in the pixmap cache
    // up to its limit (10 MB).
    EXPECT_LT(after, before + 512 * 1024) << (after - before) << " bytes still in use";
}

TEST(ProfileBadgedIconTest, TheStampChangesWithWhatTheIconIsDrawnFrom) {
    EXPECT_EQ(badged().stamp("work"), badged().stamp("work"));
    EXPECT_NE(badged().stamp("work"), badged().stamp("home"));
    EXPECT_NE(badged(false).stamp("work"), badged(true).stamp("work"));
    QPixmap square(8, 8);
    square.fill(base);
    EXPECT_NE(ProfileBadgedIcon(QIcon(square), QStringLiteral("claude"), false).stamp("work"), badged().stamp("work"));
}

}  // namespace
}  // namespace qv::test
