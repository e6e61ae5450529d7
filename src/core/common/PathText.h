#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Paths as text: their parts and their joins, worked out from the text alone. Nothing here looks
// at the disk; what lies at a path is asked of the files port.
namespace qv::PathText {

// The last part ("" after a trailing slash).
inline std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The path without its last part.
inline std::string parentPath(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// A file name's extension from its last dot (".pak"); "" for none or a hidden file's leading dot.
inline std::string extension(const std::string& path) { return std::filesystem::path(path).extension().string(); }

// `name` below `folder`, with one slash between them.
inline std::string joined(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// Each part in turn: "/" for the root, then the names, "" after a trailing slash.
inline std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> found;
    for (const auto& part : std::filesystem::path(path)) found.push_back(part.string());
    return found;
}

// `path` as seen from `base`: "x/y" below it, "." for itself, beginning with ".." elsewhere.
inline std::string relativeTo(const std::string& path, const std::string& base) {
    return std::filesystem::path(path).lexically_relative(base).string();
}

}  // namespace qv::PathText
