#include "linux/system/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace fs = std::filesystem;

namespace qv {

namespace {

bool writeAll(int fd, std::string_view data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::error_code lastError() { return {errno, std::generic_category()}; }

// The data in a synced temporary file beside `file`, then `publish` moves it into place; the
// temporary file is removed when any step fails, and the directory synced when all succeed.
template <typename Publish>
std::error_code writeThenPublish(const fs::path& file, std::string_view data, Publish publish) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return error;
    std::string temporary = (file.parent_path() / atomicTemporaryPrefix(file)).string() + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return lastError();
    if (!writeAll(fd, data) || ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && !publish(temporary)) error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable.
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace

std::string atomicTemporaryPrefix(const fs::path& file) { return file.filename().string() + ".tmp-"; }

bool renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

std::error_code writeFileAtomically(const fs::path& file, std::string_view data) {
    return writeThenPublish(file, data,
                            [&](const std::string& temporary) { return ::rename(temporary.c_str(), file.c_str()) == 0; });
}

std::error_code createFileAtomically(const fs::path& file, std::string_view data) {
    return writeThenPublish(file, data, [&](const std::string& temporary) { return renameNoReplace(temporary, file); });
}

}  // namespace qv
