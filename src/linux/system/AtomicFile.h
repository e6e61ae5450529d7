#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace qv {

// Replaces a file's content so that a crash or a full disk at any moment leaves either the old or
// the new file: a temporary file in the same directory, synced, renamed over the file, and the
// directory synced. Creates the missing directories. Returns the error of the step that failed.
std::error_code writeFileAtomically(const std::filesystem::path& file, std::string_view data);

// The prefix of the temporary files that a writer killed before its rename leaves behind.
std::string atomicTemporaryPrefix(const std::filesystem::path& file);

}  // namespace qv
