#include "linux/system/PrivateFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PrivateFolder.h"

namespace qv::PrivateFolders {

std::error_code create(const std::filesystem::path& path) {
    std::filesystem::path made;
    for (const std::filesystem::path& part : path) {
        made /= part;
        if (part.empty() || part == "/") continue;
        if (::mkdir(made.c_str(), privateFolderMode) == 0 || errno == EEXIST) continue;
        const int failed = errno;
        // Some file systems refuse a folder that exists with another error (read-only ones).
        std::error_code ignored;
        if (std::filesystem::is_directory(made, ignored)) continue;
        return {failed, std::generic_category()};
    }
    // A file where a folder belongs was passed over above; it is no folder.
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        return error ? error : std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::optional<unsigned> narrow(const std::filesystem::path& path) {
    struct stat status {};
    // Never through a link: what it points to need not be the agent's.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return std::nullopt;
    const unsigned mode = status.st_mode & 07777;
    if ((mode & ~privateFolderMode & 0777) == 0) return std::nullopt;
    if (::chmod(path.c_str(), mode & privateFolderMode) != 0) return std::nullopt;
    return mode;
}

}  // namespace qv::PrivateFolders
