#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv {

// The small files the core keeps, read and created so that no file can hang, flood or half-make
// them: a read takes only a regular file (never a FIFO, which would block, or a device such as
// /dev/zero, which never ends) and at most a given size; a creation is whole or nothing. And what
// the core asks of the file system besides: what lies at a path, a folder's entries, folders
// made and entries removed.
class Files {
public:
    // One entry of a folder.
    struct Entry {
        std::string name;
        // A symbolic link, or of a type the listing could not tell.
        bool mayBeLink = false;
    };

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

    // The first `limit` bytes of a file (fewer when it is shorter; none when it cannot be read).
    virtual std::string readHead(const std::string& path, std::size_t limit) = 0;

    // What lies at a path; each is false when it cannot be told (a part of the path unreadable).
    // A directory, links followed.
    virtual bool isDirectory(const std::string& path) = 0;
    // A regular file, links followed.
    virtual bool isRegularFile(const std::string& path) = 0;
    // A regular file (links followed) that someone may execute.
    virtual bool isExecutableFile(const std::string& path) = 0;
    // Anything, links followed: a link to nowhere is nothing.
    virtual bool exists(const std::string& path) = 0;
    // Anything at the path itself, a link to nowhere too.
    virtual bool holdsEntry(const std::string& path) = 0;
    // The absolute path with every link, "." and ".." resolved; absent when a part is missing.
    virtual std::optional<std::string> resolved(const std::string& path) = 0;
    // What a symbolic link points to, as written; absent when there is no readable link.
    virtual std::optional<std::string> linkTarget(const std::string& path) = 0;
    // Every entry of a folder, in the file system's order; absent when the folder cannot be
    // listed to its end.
    virtual std::optional<std::vector<Entry>> entries(const std::string& directory) = 0;

    // Removes what is at the path, a folder with all it holds (a link, not its target). The
    // error of the step that failed, or none.
    virtual std::error_code removeAll(const std::string& path) = 0;
    // Throws the file system's own error for an operation `what` on `path` that failed with
    // `error`, as the standard library throws it (a std::system_error that names the path).
    [[noreturn]] virtual void raise(const std::string& what, const std::string& path, std::error_code error) = 0;
};

}  // namespace qv
