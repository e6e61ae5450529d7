#include "core/profiles/ProfileFileCodec.h"

#include <nlohmann/json.hpp>

namespace qv::ProfileFileCodec {

std::optional<ProfileFile> decode(std::string_view bytes) {
    const auto document = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;  // also covers a parse failure (discarded)
    const auto paths = document.find("paths");
    if (paths == document.end() || !paths->is_object()) return std::nullopt;
    const auto code = paths->find("code");
    const auto desktop = paths->find("desktop");
    if (code == paths->end() || !code->is_string()) return std::nullopt;
    if (desktop == paths->end() || !desktop->is_string()) return std::nullopt;
    return ProfileFile{code->get<std::string>(), desktop->get<std::string>()};
}

namespace {

// A JSON string literal: quotes, backslashes and control characters escaped, everything else
// (including `/` and non-ASCII UTF-8) as is. Invalid UTF-8 throws.
std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', /*ensure_ascii=*/false,
                                     nlohmann::json::error_handler_t::strict);
}

}  // namespace

std::string encode(const ProfileFile& file) {
    // The layout is fixed, so it is written directly; "code" sorts before "desktop".
    std::string out;
    out += "{\n";
    out += "  \"paths\" : {\n";
    out += "    \"code\" : " + quoted(file.code) + ",\n";
    out += "    \"desktop\" : " + quoted(file.desktop) + "\n";
    out += "  }\n";
    out += "}";
    return out;
}

}  // namespace qv::ProfileFileCodec
