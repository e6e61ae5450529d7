#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace qv {

// The small files the core keeps, read and created so that no file can hang, flood or half-make
// them: a read takes only a regular file (never a FIFO, which would block, or a device such as
// /dev/zero, which never ends) and at most a given size; a creation is whole or nothing.
class Files {
public:
    enum class ReadStatus {
        read,      // `contents` holds the whole file
        missing,   // nothing at the path
        notAFile,  // a directory, FIFO, socket or device
        tooLarge,  // larger than the limit; not read
        failed,    // could not be opened or read (no permission, an I/O error)
    };
    struct ReadResult {
        ReadStatus status = ReadStatus::failed;
        std::string contents;
        std::error_code error;  // why, when failed
    };

    virtual ~Files() = default;

    // The whole of a regular file of at most `maximumBytes` (links followed).
    virtual ReadResult readSmallFile(const std::string& path, std::size_t maximumBytes) = 0;
    // Creates a file holding `contents`: all of them, synced, or no file at all, even when the
    // disk fills or the process is killed part-way. Never replaces what is already at the path
    // (std::errc::file_exists). The error of the step that failed, or none.
    virtual std::error_code createFile(const std::string& path, std::string_view contents) = 0;
    // Creates the folder with every missing parent, each new one only the user's
    // (privateFolderMode); folders already there keep their modes. The error, or none.
    virtual std::error_code createFolders(const std::string& path) = 0;
    // A folder of the agent's own, which holds what only the user may read: when it lets others
    // in, it is narrowed to privateFolderMode, and that is said. Anything else is left alone.
    virtual void keepPrivate(const std::string& path) = 0;
    // Removes what creations of files ending in `extension` in `directory` left there when they
    // were killed part-way; never what a creation still running is using, nor anything else.
    virtual void removeAbandonedCreations(const std::string& directory, std::string_view extension) = 0;
};

}  // namespace qv
