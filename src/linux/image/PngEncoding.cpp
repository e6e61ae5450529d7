/*
 * Builds a PNG in memory: the pixels become RGBA rows, the rows one zlib stream, and the header,
 * texts, stream and end marker each a chunk. IHDR must come first and IEND last. A compression
 * failure gives an empty array, as a null image does.
 */
#include "linux/image/PngEncoding.h"

#include <QImage>

#include <zlib.h>

#include <cstdint>

namespace qv {

namespace {

// Most significant byte first: 258 becomes 00 00 01 02.
void appendBigEndian(QByteArray& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((value >> shift) & 0xff));
}

// length, type, data, and the CRC of type and data.
void appendChunk(QByteArray& png, const char (&type)[5], const QByteArray& data) {
    // The length counts the data alone, while the CRC also covers the four type letters; an empty
    // IEND has length 0 and a CRC over 4 bytes.
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const qsizetype typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    // Taken only after both appends, which may move the buffer; the offset stays valid where a
    // pointer would not.
    const auto* checked = reinterpret_cast<const Bytef*>(png.constData() + typeAt);
    appendBigEndian(png, static_cast<std::uint32_t>(::crc32(0, checked, static_cast<uInt>(4 + data.size()))));
}

}  // namespace

QByteArray encodePng(const QImage& source, const std::vector<std::pair<std::string, std::string>>& texts) {
    if (source.isNull()) return {};
    // This format has the byte order R, G, B, A on any machine, so rows can be copied as they lie.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    const auto rowBytes = static_cast<qsizetype>(image.width()) * 4;

    // Each row with filter type 0 (none) before it.
    QByteArray rows;
    // One filter byte a row: a 10 by 2 image needs (40 + 1) * 2 = 82 bytes.
    rows.reserve((rowBytes + 1) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        rows.append('\0');
        rows.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    }
    // Holds the worst-case capacity going in and the real size after compress2, hence the resize
    // below.
    uLongf compressedSize = ::compressBound(static_cast<uLong>(rows.size()));
    QByteArray compressed(static_cast<qsizetype>(compressedSize), Qt::Uninitialized);
    if (::compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                    reinterpret_cast<const Bytef*>(rows.constData()), static_cast<uLong>(rows.size()),
                    Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    compressed.resize(static_cast<qsizetype>(compressedSize));

    QByteArray header;
    appendBigEndian(header, static_cast<std::uint32_t>(image.width()));
    appendBigEndian(header, static_cast<std::uint32_t>(image.height()));
    header.append(static_cast<char>(8));  // bits a channel
    header.append(static_cast<char>(6));  // colour type: RGBA
    header.append(3, '\0');               // deflate, adaptive filtering, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    for (const auto& [key, value] : texts) {
        QByteArray text(key.data(), static_cast<qsizetype>(key.size()));
        // The NUL ends the key, so a key must not contain one.
        text.append('\0');
        text.append(value.data(), static_cast<qsizetype>(value.size()));
        appendChunk(png, "tEXt", text);
    }
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace qv
