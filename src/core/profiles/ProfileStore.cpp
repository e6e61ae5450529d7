#include "core/profiles/ProfileStore.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/profiles/ProfileError.h"
#include "core/profiles/ProfileFileCodec.h"
#include "platform/Files.h"
#include "platform/FolderWatch.h"
#include "platform/HomeDirectory.h"

namespace fs = std::filesystem;

namespace qv {

namespace {

constexpr const char* kCodeKind = "Claude Code";
constexpr const char* kDesktopKind = "Claude Desktop";
constexpr const char* kProfileExtension = ".json";
// Under the root: the default data folders of the profiles.
constexpr const char* kDataFolder = "data";

// Decodes one code point of UTF-8 at `pos`, advancing it; absent for a malformed sequence.
std::optional<char32_t> nextCodePoint(const std::string& text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    pos += length;
    return value;
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Unicode white space and line breaks: the space separators, tab, line feed, vertical tab, form feed,
// carriage return, next line, line and paragraph separators.
bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

ProfileStore::ProfileStore(const HomeDirectory& home, Files& files, FolderWatch* rootWatch)
    : home_(home), files_(files), rootWatch_(rootWatch) {}

const std::string& ProfileStore::root() {
    std::call_once(rootOnce_, [this] {
        root_ = home_.currentUserHome() + "/.quillvesper";
        // A root that cannot be created shows up as a listing failure later. It and the default
        // data folders hold profiles and their sign-ins: the user's alone, made so when they
        // were made wider before.
        files_.createFolders(*root_);
        files_.keepPrivate(*root_);
        files_.keepPrivate(*root_ + "/" + kDataFolder);
    });
    return *root_;
}

const ResolvedProfile& ProfileStore::defaultProfile() {
    std::call_once(defaultProfileOnce_, [this] {
        const std::string home = home_.currentUserHome();
        // The untouched install's directories: Claude Code's and Claude Desktop's.
        defaultProfile_ = ResolvedProfile{"default", home + "/.claude", home_.configHome() + "/Claude"};
    });
    return *defaultProfile_;
}

std::string ProfileStore::expandTilde(const std::string& path) const {
    const std::size_t slash = path.find('/');
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::optional<std::string> home = user.empty() ? home_.currentUserHome() : home_.homeOfUser(user);
    if (!home) return path;  // an unknown user's path stays as it is
    return *home + (slash == std::string::npos ? std::string() : path.substr(slash));
}

std::string ProfileStore::expand(const std::string& path) {
    if (path.starts_with('~')) return expandTilde(path);
    if (path.starts_with('/')) return path;
    if (path.empty()) return root();
    return root() + "/" + path;
}

std::vector<ResolvedProfile> ProfileStore::loadAll() {
    if (rootWatch_) {
        // Changes are taken before reading, so one made while reading shows at the next load.
        if (!watchingRoot_)
            watchingRoot_ = rootWatch_->watch(root());
        else if (!rootWatch_->takeChanges() && loaded_)
            return *loaded_;
    }
    bool watchable = true;
    std::vector<ResolvedProfile> profiles = readAll(watchable);
    if (watchingRoot_ && watchable)
        loaded_ = profiles;
    else
        loaded_.reset();
    return profiles;
}

std::vector<ResolvedProfile> ProfileStore::readAll(bool& watchable) {
    std::vector<ResolvedProfile> result{defaultProfile()};

    // A creator killed part-way leaves its unfinished file under another name, never listed
    // (not a ".json"); it goes once its creator is known to be gone.
    files_.removeAbandonedCreations(root(), kProfileExtension);

    // List once, completely, before reading anything: a listing that fails part-way counts as failed.
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(root(), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // The listing's own file type; a link's target lies beyond the root's watch.
        std::error_code typeUnknown;
        if (it->path().extension() == kProfileExtension && (it->is_symlink(typeUnknown) || typeUnknown)) watchable = false;
        entries.push_back(it->path());
    }
    if (error) return result;

    for (const fs::path& entry : entries) {
        if (entry.extension() != kProfileExtension) continue;
        const Files::ReadResult read = files_.readSmallFile(entry.string(), maximumFileBytes);
        if (read.status == Files::ReadStatus::tooLarge) reportSetAside(entry.string(), "is larger than 1 MiB");
        if (read.status == Files::ReadStatus::notAFile && !isDirectory(entry))
            reportSetAside(entry.string(), "is not a regular file");
        if (read.status != Files::ReadStatus::read) continue;
        const auto file = ProfileFileCodec::decode(read.contents);
        if (!file) continue;
        result.push_back({entry.stem().string(), expand(file->code), expand(file->desktop)});
    }
    return result;
}

void ProfileStore::reportSetAside(const std::string& path, const char* reason) {
    std::lock_guard lock(reportedMutex_);
    if (!reported_.insert(path).second) return;
    std::fprintf(stderr, "quillvesper: %s %s, so it is not read as a profile\n", path.c_str(), reason);
}

std::vector<DirCollision> ProfileStore::findCollisions(const std::vector<ResolvedProfile>& among) {
    std::vector<DirCollision> collisions;
    for (std::size_t i = 0; i + 1 < among.size(); ++i) {
        for (std::size_t j = i + 1; j < among.size(); ++j) {
            const ResolvedProfile& a = among[i];
            const ResolvedProfile& b = among[j];
            if (a.codeDir == b.codeDir) collisions.push_back({a.name, b.name, a.codeDir, kCodeKind});
            if (a.appDir == b.appDir) collisions.push_back({a.name, b.name, a.appDir, kDesktopKind});
        }
    }
    return collisions;
}

void ProfileStore::validateName(const std::string& name) {
    if (name.empty()) throw ProfileError::emptyName();
    if (name == "default") throw ProfileError::reservedName();
    if (name.find('/') != std::string::npos || name.find(':') != std::string::npos || name.front() == '.')
        throw ProfileError::invalidName(name);
    // A name becomes a file name: text that is not UTF-8, or holds a NUL (which would cut the file
    // name short), is refused like any other unusable name.
    for (std::size_t pos = 0; pos < name.size();) {
        const auto c = nextCodePoint(name, pos);
        if (!c || *c == 0 || isWhitespaceOrNewline(*c)) throw ProfileError::invalidName(name);
    }
}

ResolvedProfile ProfileStore::create(const std::string& name, const std::optional<std::string>& codeDir,
                                     const std::optional<std::string>& appDir) {
    validateName(name);

    const fs::path file = fs::path(root()) / (name + kProfileExtension);
    std::error_code ignored;
    // Something at that path, even a link to nowhere, is taken.
    if (fs::exists(fs::symlink_status(file, ignored))) throw ProfileError::alreadyExists(name);

    const std::string defaultDirs = std::string(kDataFolder) + "/" + name;
    const std::string storedCode = codeDir && !codeDir->empty() ? *codeDir : defaultDirs + "/code";
    const std::string storedApp = appDir && !appDir->empty() ? *appDir : defaultDirs + "/app";
    const std::string expandedCode = expand(storedCode);
    const std::string expandedApp = expand(storedApp);

    for (const ResolvedProfile& existing : loadAll()) {
        if (existing.codeDir == expandedCode)
            throw ProfileError::dirCollision(existing.name, expandedCode, kCodeKind);
        if (existing.appDir == expandedApp)
            throw ProfileError::dirCollision(existing.name, expandedApp, kDesktopKind);
    }

    for (const std::string& folder : {expandedCode, expandedApp})
        if (const std::error_code error = files_.createFolders(folder))
            throw fs::filesystem_error("cannot create the folder", folder, error);

    const std::string bytes = ProfileFileCodec::encode({storedCode, storedApp});
    if (const std::error_code error = files_.createFile(file.string(), bytes)) {
        // Taken meanwhile (by another program or by hand): the same answer as above.
        if (error == std::errc::file_exists) throw ProfileError::alreadyExists(name);
        throw fs::filesystem_error("cannot write the profile file", file, error);
    }
    return {name, expandedCode, expandedApp};
}

void ProfileStore::deleteProfile(const std::string& name) {
    if (name == "default") throw ProfileError::reservedName();
    // Every profile is a file directly in the root, so a name that would lead elsewhere names none.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        throw ProfileError::notFound(name);
    const fs::path file = fs::path(root()) / (name + kProfileExtension);
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(file, ignored))) throw ProfileError::notFound(name);
    fs::remove_all(file);
}

}  // namespace qv
