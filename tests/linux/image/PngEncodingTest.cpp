/*
 * Encoded bytes are decoded again by Qt's PNG reader, so encodePng is judged by what another
 * implementation sees. A null image must give no bytes. The last test reads the process's own
 * memory map to see whether encoding loaded a plugin.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "linux/image/PngEncoding.h"

namespace qv {
namespace {

// Finds a plugin by the directory in the path of its mapped library. A map that cannot be opened
// counts as no plugin.
bool imagePluginMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST(PngEncodingTest, ReadsBackPixelForPixelWithItsTexts) {
    // Opaque, half and wholly transparent pixels of different colours, in a width that leaves
    // no row a multiple of eight bytes.
    QImage image(5, 3, QImage::Format_RGBA8888);
    // Pixel (1, 2) becomes 40, 180, 225 with alpha 135. Column 4 has alpha 0 but keeps its colour,
    // which premultiplying would lose.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(40 * x, 90 * y, 255 - 30 * x, x == 4 ? 0 : 255 - 60 * y));

    const QByteArray png = encodePng(image, {{"X-Quillvesper-Icon", "v2 work"}, {"Comment", ""}});
    QImage read;
    ASSERT_TRUE(read.loadFromData(png, "PNG"));
    read = read.convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(read.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(read.pixelColor(x, y), image.pixelColor(x, y)) << "at " << x << "," << y;
    EXPECT_EQ(read.text(QStringLiteral("X-Quillvesper-Icon")), QStringLiteral("v2 work"));
    // text() is empty for a missing key too, so only the key list proves that the empty text was
    // written.
    EXPECT_TRUE(read.textKeys().contains(QStringLiteral("Comment")));
}

TEST(PngEncodingTest, AnImageOfAnotherFormatIsWrittenAsItLooks) {
    QImage premultiplied(2, 1, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(QColor(200, 100, 50, 128));
    QImage read;
    ASSERT_TRUE(read.loadFromData(encodePng(premultiplied), "PNG"));
    const QColor pixel = read.pixelColor(1, 0);
    // Premultiplied storage rounds: 200 * 128 / 255 is kept as 100, which comes back as about 199.
    // Alpha is stored unscaled and must match exactly.
    EXPECT_NEAR(pixel.red(), 200, 2);
    EXPECT_NEAR(pixel.green(), 100, 2);
    EXPECT_NEAR(pixel.blue(), 50, 2);
    EXPECT_EQ(pixel.alpha(), 128);
}

TEST(PngEncodingTest, ANullImageEncodesToNothing) { EXPECT_TRUE(encodePng(QImage()).isEmpty()); }

TEST(PngEncodingTest, LoadsNoImageFormatPlugin) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_FALSE(encodePng(image).isEmpty());
    EXPECT_FALSE(imagePluginMapped()) << "encoding loaded an image-format plugin";

    // Qt's own writer, for comparison: where it maps a plugin, the check above can see one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // This has to follow the check, because a plugin mapped here would be counted against
    // encodePng.
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    if (!imagePluginMapped()) GTEST_SKIP() << "no image-format plugin is installed, so none could be loaded";
}

}  // namespace
}  // namespace qv
