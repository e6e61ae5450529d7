#pragma once

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

class QImage;

namespace qv {

// PNG data of an image (eight bits a channel, straight alpha), with a text chunk ("tEXt") for
// each key and value, which must be Latin-1. Encoded here with zlib rather than through
// QImageWriter: to write even PNG, QImageWriter loads every image-format plugin installed, and
// with them their codec libraries (JPEG, TIFF, WebP, AVIF...), which then stay mapped for the
// rest of the run. Empty for a null image.
QByteArray encodePng(const QImage& image, const std::vector<std::pair<std::string, std::string>>& texts = {});

}  // namespace qv
