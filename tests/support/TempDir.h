/*
 * Gives a test a directory of its own for as long as the object lives. It cannot be copied, since
 * two owners would both delete the same path.
 */
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace qv::test {

// A fresh directory under the system's temporary directory, removed with its contents afterwards.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("qv-test-" + std::to_string(random()));
            // False means the directory already exists, so another number is drawn; other failures
            // throw.
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken away the owner's permissions, which could keep the contents from
        // being removed. Errors go into `ignored` so that the destructor does not throw them.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace qv::test
