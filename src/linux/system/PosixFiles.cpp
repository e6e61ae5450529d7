#include "linux/system/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    contents.resize(std::min<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, ceiling));
    std::size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) {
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

}  // namespace qv
