#include "linux/system/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "linux/system/AtomicFile.h"
#include "linux/system/PrivateFolders.h"

namespace qv {

namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    const int fd;
};

namespace fs = std::filesystem;

// Must run straight after the failed call, while errno is still its own. The result is built
// before the caller's Descriptor closes, so that close cannot alter the error.
Files::ReadResult failure() { return {Files::ReadStatus::failed, {}, {errno, std::generic_category()}}; }

}  // namespace

Files::ReadResult PosixFiles::read(const std::filesystem::path& path, std::size_t maximumBytes) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0 && errno == ENOENT) return {ReadStatus::missing, {}, {}};
    if (file.fd < 0 && errno == ENXIO) return {ReadStatus::notAFile, {}, {}};  // a socket
    if (file.fd < 0) return failure();
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return failure();
    if (!S_ISREG(status.st_mode)) return {ReadStatus::notAFile, {}, {}};
    if (static_cast<std::uintmax_t>(status.st_size) > maximumBytes) return {ReadStatus::tooLarge, {}, {}};
    // The size may change while the file is read: room grows as needed, but never past one byte
    // beyond the limit, which tells a file that grew too large.
    const std::size_t ceiling = maximumBytes + 1;
    std::string contents;
    // The extra byte leaves room for the read that reports the end: a 10-byte file gets 11 bytes,
    // the first read may fill 10, and the next returns 0 without the buffer growing.
    contents.resize(std::min<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, ceiling));
    std::size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            // The buffer is full at one byte past the limit, which is already enough to answer
            // tooLarge.
            if (contents.size() == ceiling) break;
            contents.resize(std::min(contents.size() * 2, ceiling));
        }
        const ssize_t n = ::read(file.fd, contents.data() + filled, contents.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure();
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maximumBytes) return {ReadStatus::tooLarge, {}, {}};
    contents.resize(filled);
    return {ReadStatus::read, std::move(contents), {}};
}

std::error_code PosixFiles::createFile(const std::string& path, std::string_view contents) {
    return createFileAtomically(path, contents);
}

std::error_code PosixFiles::createFolders(const std::string& path) { return PrivateFolders::create(path); }

void PosixFiles::keepPrivate(const std::string& path) {
    if (const auto was = PrivateFolders::narrow(path))
        std::fprintf(stderr, "quillvesper: %s could be read by other users (mode %03o); it is now yours alone\n",
                     path.c_str(), *was);
}

void PosixFiles::removeAbandonedCreations(const std::string& directory, std::string_view extension) {
    removeAbandonedTemporaries(directory, extension, abandonedAfter);
}

std::string PosixFiles::readHead(const std::string& path, std::size_t limit) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return {};
    std::string data(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t n = ::read(file.fd, data.data() + filled, limit - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    data.resize(filled);
    return data;
}

bool PosixFiles::isDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool PosixFiles::isRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool PosixFiles::isExecutableFile(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    const auto any = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & any) != fs::perms::none;
}

bool PosixFiles::exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool PosixFiles::holdsEntry(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::optional<std::string> PosixFiles::resolved(const std::string& path) {
    std::error_code error;
    const fs::path result = fs::canonical(path, error);
    if (error) return std::nullopt;
    return result.string();
}

std::optional<std::string> PosixFiles::linkTarget(const std::string& path) {
    // One readlink, without the stat and the path object of std::filesystem::read_symlink: the
    // copies' locks are read through here.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        // It may have been cut short: read again with room for more, as far as a path goes.
        if (target.size() > PATH_MAX) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

std::optional<std::vector<Files::Entry>> PosixFiles::entries(const std::string& directory) {
    std::vector<Entry> found;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // The listing's own file type, which is not a link's target.
        std::error_code typeUnknown;
        const bool link = it->is_symlink(typeUnknown);
        found.push_back({it->path().filename().string(), link || bool(typeUnknown)});
    }
    if (error) return std::nullopt;
    return found;
}

std::error_code PosixFiles::removeAll(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    return error;
}

void PosixFiles::raise(const std::string& what, const std::string& path, std::error_code error) {
    throw fs::filesystem_error(what, path, error);
}

}  // namespace qv
