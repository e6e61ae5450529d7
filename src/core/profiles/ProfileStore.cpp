#include "core/profiles/ProfileStore.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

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
    std::optional<std::set<std::string>> changed;
    if (rootWatch_) {
        // Changes are taken before reading, so one made while reading shows at the next load.
        if (!watchingRoot_)
            watchingRoot_ = rootWatch_->watch(root());
        else if (loaded_)
            changed = rootWatch_->takeChangedNames();
        else
            rootWatch_->takeChanges();
        if (changed && changed->empty()) return *loaded_;
    }
    bool watchable = true;
    std::vector<ResolvedProfile> profiles = readAll(watchable, changed ? &*changed : nullptr);
    if (watchingRoot_ && watchable) {
        loaded_ = profiles;
    } else {
        loaded_.reset();
        readFiles_.clear();
    }
    return profiles;
}

std::vector<ResolvedProfile> ProfileStore::readAll(bool& watchable, const std::set<std::string>* changed) {
    std::vector<ResolvedProfile> result{defaultProfile()};

    // List once, completely, before reading anything: a listing that fails part-way counts as failed.
    std::vector<fs::path> entries;
    bool unfinishedCreations = false;
    const std::string unfinishedMark = std::string(kProfileExtension) + ".tmp-";
    std::error_code error;
    fs::directory_iterator it(root(), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // The listing's own file type; a link's target lies beyond the root's watch.
        std::error_code typeUnknown;
        if (it->path().extension() == kProfileExtension && (it->is_symlink(typeUnknown) || typeUnknown)) watchable = false;
        unfinishedCreations = unfinishedCreations || it->path().native().find(unfinishedMark) != std::string::npos;
        entries.push_back(it->path());
    }
    // A creator killed part-way leaves its unfinished file under another name, never listed as a
    // profile (not a ".json"); it goes once its creator is known to be gone. Only a listing that
    // shows such a name has the folder looked through for them.
    if (unfinishedCreations) files_.removeAbandonedCreations(root(), kProfileExtension);
    if (error) return result;

    std::unordered_map<std::string, std::optional<ResolvedProfile>> read;
    read.reserve(entries.size());
    for (const fs::path& entry : entries) {
        if (entry.extension() != kProfileExtension) continue;
        std::string fileName = entry.filename().string();
        // A file the watch names nothing about is as it was when read last.
        if (changed && !changed->contains(fileName)) {
            if (const auto kept = readFiles_.find(fileName); kept != readFiles_.end()) {
                if (kept->second) result.push_back(*kept->second);
                read.emplace(std::move(fileName), std::move(kept->second));
                continue;
            }
        }
        std::optional<ResolvedProfile>& profile = read[std::move(fileName)];
        const Files::ReadResult file = files_.readSmallFile(entry.string(), maximumFileBytes);
        if (file.status == Files::ReadStatus::tooLarge) reportSetAside(entry.string(), "is larger than 1 MiB");
        if (file.status == Files::ReadStatus::notAFile && !isDirectory(entry))
            reportSetAside(entry.string(), "is not a regular file");
        if (file.status != Files::ReadStatus::read) continue;
        const auto paths = ProfileFileCodec::decode(file.contents);
        if (!paths) continue;
        profile = ResolvedProfile{entry.stem().string(), expand(paths->code), expand(paths->desktop)};
        result.push_back(*profile);
    }
    readFiles_ = std::move(read);
    return result;
}

void ProfileStore::reportSetAside(const std::string& path, const char* reason) {
    std::lock_guard lock(reportedMutex_);
    if (!reported_.insert(path).second) return;
    std::fprintf(stderr, "quillvesper: %s %s, so it is not read as a profile\n", path.c_str(), reason);
}

std::vector<DirCollision> ProfileStore::findCollisions(const std::vector<ResolvedProfile>& among) {
    // Every pair (i, j), i before j, that shares a directory, in the order of a walk over all
    // pairs: by i, then j, the Claude Code directory before the Claude Desktop one. The sharers
    // of each directory are chained together through one pass over a hash of the directories,
    // so the cost is that of the pass and of the collisions found, not of every pair.
    struct Shared {
        std::size_t first, second;
        int kind;  // 0: Claude Code, 1: Claude Desktop
    };
    std::vector<Shared> shared;
    std::vector<std::size_t> nextSharer(among.size());
    std::unordered_map<std::string_view, std::size_t> lastSharer;
    lastSharer.reserve(among.size());
    std::vector<bool> hasEarlierSharer(among.size());
    const auto collect = [&](auto dirOf, int kind) {
        constexpr std::size_t none = static_cast<std::size_t>(-1);
        lastSharer.clear();
        for (std::size_t i = 0; i < among.size(); ++i) {
            nextSharer[i] = none;
            hasEarlierSharer[i] = false;
            const auto [at, added] = lastSharer.try_emplace(dirOf(among[i]), i);
            if (added) continue;
            nextSharer[at->second] = i;
            hasEarlierSharer[i] = true;
            at->second = i;
        }
        for (std::size_t first = 0; first < among.size(); ++first) {
            if (hasEarlierSharer[first] || nextSharer[first] == none) continue;
            for (std::size_t a = first; a != none; a = nextSharer[a])
                for (std::size_t b = nextSharer[a]; b != none; b = nextSharer[b]) shared.push_back({a, b, kind});
        }
    };
    collect([](const ResolvedProfile& p) -> const std::string& { return p.codeDir; }, 0);
    collect([](const ResolvedProfile& p) -> const std::string& { return p.appDir; }, 1);
    if (shared.empty()) return {};

    std::sort(shared.begin(), shared.end(), [](const Shared& a, const Shared& b) {
        return std::tie(a.first, a.second, a.kind) < std::tie(b.first, b.second, b.kind);
    });
    std::vector<DirCollision> collisions;
    collisions.reserve(shared.size());
    for (const Shared& pair : shared) {
        const ResolvedProfile& a = among[pair.first];
        const ResolvedProfile& b = among[pair.second];
        if (pair.kind == 0)
            collisions.push_back({a.name, b.name, a.codeDir, kCodeKind});
        else
            collisions.push_back({a.name, b.name, a.appDir, kDesktopKind});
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
