#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The contents of one profile file: the two directories exactly as stored (not expanded).
struct ProfileFile {
    std::string code;
    std::string desktop;
    friend bool operator==(const ProfileFile&, const ProfileFile&) = default;
};

// Reading and writing the profile file format:
//
//   {
//     "paths" : {
//       "code" : "data/work/code",
//       "desktop" : "data/work/app"
//     }
//   }
//
// (no newline after the closing brace).
namespace ProfileFileCodec {

// Absent unless the bytes are one JSON object whose "paths" object holds "code" and "desktop" as
// strings. Other keys, at either level, are ignored.
std::optional<ProfileFile> decode(std::string_view bytes);

// Pretty-printed with two-space indentation, `" : "` between key and value, keys sorted, `/` left as is
// and non-ASCII text written as UTF-8. Throws nlohmann::json::type_error when a path is not valid UTF-8.
std::string encode(const ProfileFile& file);

}  // namespace ProfileFileCodec

}  // namespace qv
