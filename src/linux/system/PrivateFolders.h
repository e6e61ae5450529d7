#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace qv::PrivateFolders {

// Makes every missing folder of the path, parents included, each one only the user's
// (privateFolderMode, whatever the umask lets through of it); folders already there keep
// their modes. The error of the folder that could not be made, or none.
std::error_code create(const std::filesystem::path& path);

// For a folder of the agent's own: one of the user's that lets others in is narrowed to
// privateFolderMode. Returns the mode it had when it was narrowed; nothing for a folder that
// is private already, missing, a link, another user's, or that cannot be changed.
std::optional<unsigned> narrow(const std::filesystem::path& path);

}  // namespace qv::PrivateFolders
