#include "linux/system/AtomicFile.h"

#include "linux/system/PrivateFolders.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

constexpr std::string_view temporaryTemplate = "XXXXXX";

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the open file is still the one at the path.
bool isAt(int fd, const std::string& path) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named);
}

// A new temporary file beside `file`, locked for as long as the descriptor is open: a cleaner
// of abandoned temporaries leaves it alone. One removed by a cleaner before it was locked is
// left for another (a few times; the last is kept however it is).
int lockedTemporary(const fs::path& file, std::string& temporary) {
    for (int attempt = 1;; ++attempt) {
        temporary = (file.parent_path() / atomicTemporaryPrefix(file)).string() + std::string(temporaryTemplate);
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0 || attempt == 10) return fd;
        if (::flock(fd, LOCK_EX) != 0 || isAt(fd, temporary)) return fd;
        ::close(fd);
    }
}

// The data in a synced temporary file beside `file`, then `publish` moves it into place; the
// temporary file is removed when any step fails, and the directory synced when all succeed.
template <typename Publish>
std::error_code writeThenPublish(const fs::path& file, std::string_view data, Publish publish) {
    std::error_code error = PrivateFolders::create(file.parent_path());
    if (error) return error;
    std::string temporary;
    const int fd = lockedTemporary(file, temporary);
    if (fd < 0) return lastError();
    if (!writeAll(fd, data) || ::fsync(fd) != 0) error = lastError();
    // Published while still open, so that its lock holds until it has its name.
    if (!error && !publish(temporary)) error = lastError();
    if (error) ::unlink(temporary.c_str());
    // Synced already: a failing close loses nothing of the file.
    ::close(fd);
    if (error) return error;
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

void removeAbandonedTemporaries(const fs::path& directory, std::string_view extension,
                                std::chrono::seconds minimumAge) {
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string prefix = std::string(extension) + ".tmp-";
        // <name><extension>.tmp-XXXXXX, as mkostemp fills the template in.
        const std::size_t at = name.size() - std::min(name.size(), prefix.size() + temporaryTemplate.size());
        if (at == 0 || name.compare(at, prefix.size(), prefix) != 0) continue;
        const std::string_view filled = std::string_view(name).substr(at + prefix.size());
        if (!std::all_of(filled.begin(), filled.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        std::error_code statusError;
        // Only a regular file, never what a link points to, and only one left alone a while: a
        // writer that has only just made its file may not hold its lock yet.
        if (!it->is_regular_file(statusError) || it->is_symlink(statusError) || statusError) continue;
        const auto modified = it->last_write_time(statusError);
        if (statusError || now - modified < minimumAge) continue;
        const std::string path = it->path().string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        // A writer holds its lock until its file has its name; a killed one holds none.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isAt(fd, path)) ::unlink(path.c_str());
        ::close(fd);
    }
}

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
