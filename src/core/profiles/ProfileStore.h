#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/profiles/DirCollision.h"
#include "platform/ResolvedProfile.h"

namespace qv {

class Files;
class FolderWatch;
class HomeDirectory;

// The profiles on disk: one file per user-made profile under ~/.quillvesper,
// plus the built-in "default".
//
// A profile file is small: one larger than maximumFileBytes is never read, and one that is not
// a regular file (a FIFO, a device) never opened for reading; either is left out of the list,
// said once on standard error.
//
// Given a watch of the root, loadAll keeps what it read until the watch reports a change there,
// so an unchanged store costs no reading while an edit by hand still shows at the next load;
// where the watch names the entries that changed, only those files are read again (the root
// is listed anew, so the order is the listing's as ever). Profiles read through a symbolic link
// are read afresh at every load (the watch cannot see their targets). Without a watch every
// call reads the disk afresh.
class ProfileStore {
public:
    static constexpr std::size_t maximumFileBytes = 1024 * 1024;

    ProfileStore(const HomeDirectory& home, Files& files, FolderWatch* rootWatch = nullptr);

    // <home>/.quillvesper, created (with parents) on first use.
    const std::string& root();
    const ResolvedProfile& defaultProfile();

    std::string expand(const std::string& path);
    // Never empty; the built-in profile first, then the files in listing order.
    std::vector<ResolvedProfile> loadAll();
    static std::vector<DirCollision> findCollisions(const std::vector<ResolvedProfile>& among);

    // Throws ProfileError.
    static void validateName(const std::string& name);
    // Throws ProfileError, or std::filesystem::filesystem_error / std::system_error as raised.
    // The file appears whole or not at all: a full disk or a crash never leaves an empty one.
    ResolvedProfile create(const std::string& name, const std::optional<std::string>& codeDir,
                           const std::optional<std::string>& appDir);
    // `delete` is a keyword in C++, hence the longer name.
    void deleteProfile(const std::string& name);

private:
    std::string expandTilde(const std::string& path) const;
    // Reads every profile file, or, given the names of the entries that changed, only those and
    // the files not read before; `watchable` turns false when a profile was read through a link.
    std::vector<ResolvedProfile> readAll(bool& watchable, const std::set<std::string>* changed);
    void reportSetAside(const std::string& path, const char* reason);

    const HomeDirectory& home_;
    Files& files_;
    FolderWatch* rootWatch_;
    bool watchingRoot_ = false;
    std::optional<std::vector<ResolvedProfile>> loaded_;
    // What each profile file of the last read gave (nothing: not a profile), by file name.
    std::unordered_map<std::string, std::optional<ResolvedProfile>> readFiles_;
    // The files already said to be left out.
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
    // Each computed once, safely even if first used from two threads at once.
    std::once_flag rootOnce_;
    std::once_flag defaultProfileOnce_;
    std::optional<std::string> root_;
    std::optional<ResolvedProfile> defaultProfile_;
};

}  // namespace qv
