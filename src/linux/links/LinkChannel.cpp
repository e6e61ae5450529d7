/*
 * Works out where the socket lives and checks or creates private folders, without opening the
 * socket.
 */
#include "linux/links/LinkChannel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PrivateFolder.h"

namespace qv::LinkChannel {

std::optional<std::string> socketPath(const std::optional<std::string>& runtimeDirectory) {
    if (!runtimeDirectory || !runtimeDirectory->starts_with('/')) return std::nullopt;
    return *runtimeDirectory + "/quillvesper/links";
}

bool isPrivateFolder(const std::string& folder) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) return false;
    // Mode 0700 passes; 0750 leaves 050 under the mask and fails.
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

bool makePrivateFolder(const std::string& folder) {
    // A folder that already exists is acceptable only if it passes the same check.
    if (mkdir(folder.c_str(), privateFolderMode) != 0 && errno != EEXIST) return false;
    return isPrivateFolder(folder);
}

}  // namespace qv::LinkChannel
