#include "linux/system/DesktopEntryExec.h"

#include "core/common/Utf8.h"

namespace qv {

std::optional<std::string> desktopEntryExec(const std::string& program) {
    if (program.empty() || !isValidUtf8(program)) return std::nullopt;
    // The quoting rule of the Exec key.
    std::string quoted = "\"";
    for (const char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '%') return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The string escaping of every value, applied on top of the quoting.
    std::string value;
    for (const char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::string desktopEntryString(const std::string& text) {
    std::string value;
    for (const char c : text) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\r': value += "\\r"; break;
            case '\t': value += "\\t"; break;
            default: value += c;
        }
    }
    return value;
}

}  // namespace qv
