#include "core/claude/ArgumentArea.h"

#include <cstdint>
#include <cstring>

namespace qv {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes UTF-8, replacing each maximal ill-formed subpart with U+FFFD (the
// Unicode-recommended practice), so that the result is always valid UTF-8.
std::string decodeUtf8(const unsigned char* data, std::size_t length) {
    std::string out;
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The number of continuation bytes and the allowed range of the first
        // one, which rules out overlong forms, surrogates and values past U+10FFFF.
        int continuations = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            value = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            appendUtf8(out, replacementCharacter);
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool complete = true;
        for (int k = 0; k < continuations; ++k, ++next) {
            if (next >= length || data[next] < low || data[next] > high) {
                complete = false;
                break;
            }
            value = (value << 6) | (data[next] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        appendUtf8(out, complete ? value : replacementCharacter);
        i = next;
    }
    return out;
}

// The end of the string that starts at `from`: the next NUL byte or the end of the data.
std::size_t stringEnd(const unsigned char* data, std::size_t length, std::size_t from) {
    const void* nul = std::memchr(data + from, 0, length - from);
    return nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - data) : length;
}

std::size_t skipNuls(const unsigned char* data, std::size_t length, std::size_t from) {
    while (from < length && data[from] == 0) ++from;
    return from;
}

}  // namespace

std::optional<ArgumentArea> parseArgumentArea(const unsigned char* data, std::size_t length) {
    constexpr std::size_t countSize = sizeof(std::int32_t);
    if (data == nullptr || length <= countSize) return std::nullopt;

    std::int32_t argc = 0;
    std::memcpy(&argc, data, countSize);  // host byte order, as the kernel writes it

    std::size_t position = countSize;
    const std::size_t pathEnd = stringEnd(data, length, position);
    if (pathEnd == position) return std::nullopt;

    ArgumentArea area;
    area.executablePath = decodeUtf8(data + position, pathEnd - position);
    position = skipNuls(data, length, pathEnd);

    // The count comes from outside; it bounds the loop but never sizes anything.
    for (std::int32_t read = 0; read < argc && position < length; ++read) {
        const std::size_t end = stringEnd(data, length, position);
        if (end == position) break;
        area.arguments.push_back(decodeUtf8(data + position, end - position));
        position = skipNuls(data, length, end);
    }
    return area;
}

}  // namespace qv
