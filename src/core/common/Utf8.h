/*
 * Walks the bytes once, one encoded character at a time: the lead byte fixes the length, the
 * continuation bytes add six bits each, and the assembled code point is checked last. Empty text
 * is valid.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing beyond the
// last code point.
inline bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        std::size_t length;
        unsigned int codePoint;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read, or a sequence cut short would read
        // past the view.
        if (i + length > size) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        static constexpr unsigned int kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 AF assembles to 0x2F, below the 0x80 that two bytes must reach, so it is refused as
        // overlong.
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace qv
