#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qv {

// Replaces a file's content so that a crash or a full disk at any moment leaves either the old or
// the new file: a temporary file in the same directory, synced, renamed over the file, and the
// directory synced. Creates the missing directories. Returns the error of the step that failed.
std::error_code writeFileAtomically(const std::filesystem::path& file, std::string_view data);

// Creates a file the same way, except that it never replaces one: where something is already at
// the path, nothing changes and the error is std::errc::file_exists. A crash or a full disk at
// any moment leaves either no file or the whole one, never an empty or partial one.
std::error_code createFileAtomically(const std::filesystem::path& file, std::string_view data);

// The prefix of the temporary files that a writer killed before its rename leaves behind.
std::string atomicTemporaryPrefix(const std::filesystem::path& file);

// Removes from `directory` the temporary files that writers of files ending in `extension` left
// when they were killed before their rename: only files of the writers' own naming, not changed
// for `minimumAge`, whose writer is gone (a writer locks its temporary file until it is renamed).
void removeAbandonedTemporaries(const std::filesystem::path& directory, std::string_view extension,
                                std::chrono::seconds minimumAge);

// Renames without replacing anything already at `to`; false with errno set otherwise.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qv
