#pragma once

#include <chrono>
#include <filesystem>

#include "platform/Files.h"

namespace qv {

// Small files through POSIX: opened without blocking (a FIFO with no writer would otherwise hang
// the open), read only when regular and not past the limit, created through a synced temporary
// file that is moved into place without replacing anything.
class PosixFiles : public Files {
public:
    ReadResult readSmallFile(const std::string& path, std::size_t maximumBytes) override {
        return read(path, maximumBytes);
    }
    std::error_code createFile(const std::string& path, std::string_view contents) override;
    std::error_code createFolders(const std::string& path) override;
    // A folder it narrows is said on standard error.
    void keepPrivate(const std::string& path) override;
    // Their temporary files, once left alone for abandonedAfter and unlocked by any writer.
    void removeAbandonedCreations(const std::string& directory, std::string_view extension) override;

    static constexpr std::chrono::seconds abandonedAfter{60};

    // The same read, for the backends' own files.
    static ReadResult read(const std::filesystem::path& path, std::size_t maximumBytes);
};

}  // namespace qv
