/*
 * Keeps one marked desktop entry and a set of marked icons per profile in step with a list of
 * profile names. The icon folders are worked out once, at construction; update() then removes what
 * belongs to other profiles before it writes the listed ones. Writing hangs on one comparison: the
 * text entryText() gives now against the text on disk, with the icon's stamp among its lines, so a
 * changed icon source shows up as a changed entry. A file already at a path must carry this
 * program's mark before it is replaced or deleted.
 */
#include "linux/system/ProfileDesktopEntries.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "core/claude/DesktopIdentity.h"
#include "core/common/KeyFileLine.h"
#include "linux/system/AtomicFile.h"
#include "linux/system/DesktopEntryExec.h"
#include "linux/system/PosixFiles.h"
#include "linux/system/SystemLog.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr const char* defaultProfileName = "default";
constexpr const char* entrySuffix = ".desktop";
constexpr const char* iconSuffix = ".png";
constexpr const char* profileKey = "X-Quillvesper-Profile";
// The stamp is stored in the entry itself, so that write() needs no other record of what the icons
// were drawn from.
constexpr const char* iconStampKey = "X-Quillvesper-Icon";

// An entry is a few kilobytes.
constexpr std::size_t maximumEntryBytes = 64 * 1024;
constexpr int largestIcon = 512;

// A missing file, a link, one past the limit and one that cannot be read all give nothing. write()
// therefore asks somethingAt() as well, to tell a free path from one taken by something it must
// not touch.
std::optional<std::string> readOwnFile(const fs::path& path, std::size_t limit) {
    std::error_code error;
    // A link is never this program's: it would lead the write elsewhere.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
    auto result = PosixFiles::read(path, limit);
    if (result.status != Files::ReadStatus::read) return std::nullopt;
    return std::move(result.contents);
}

// Whether a file is an icon this program drew: the mark is written before the image, within the
// first few kilobytes, so only those are read, not a whole icon of every size at every check.
bool ownIcon(const fs::path& path) {
    constexpr std::size_t markWithin = 4096;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
    return ProfileDesktopEntries::markedIcon(PosixFiles().readHead(path.string(), markWithin));
}

// Looks at the path itself without following links, so a link whose target is gone still counts as
// something there.
bool somethingAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The mark must be a whole line: the line breaks on both sides keep a longer value that merely
// contains it from matching. entryText() has to keep it off the first line for this to hold.
bool ownEntry(const std::string& text) {
    return text.find(std::string("\n") + generatedEntryMark + "\n") != std::string::npos;
}

// The caller makes sure that four bytes are there. Bytes 00 00 01 2C give 300; the cast keeps
// bytes from 80 up from being sign-extended into the result.
std::uint32_t bigEndian(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    return value;
}

}  // namespace

// folders_ is built from places_, not from the parameter, which has been moved from by then; this
// relies on places_ being declared before folders_.
ProfileDesktopEntries::ProfileDesktopEntries(Places places, Icons icons)
    : places_(std::move(places)), icons_(std::move(icons)), folders_(iconFolders(places_.dataDirs)) {}

// write() compares this text whole with the file, so any change here, even of wording, makes every
// existing entry stale and has it and its icons written again.
std::string ProfileDesktopEntries::entryText(const std::string& profileName, const std::string& program,
                                             const std::string& iconStamp) {
    if (profileName == defaultProfileName) return {};
    const auto exec = desktopEntryExec(program);
    const auto argument = desktopEntryExec(profileName);
    if (!exec || !argument) return {};
    const std::string id = DesktopIdentity::applicationId(profileName);
    const std::string shown = desktopEntryString(profileName);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Claude Desktop (" + shown + ")\n" +
           "Comment=Claude Desktop with the profile " + shown + "\n" +
           "Icon=" + id + "\n" +
           // Alongside: opening one profile from the dock leaves the others running.
           "Exec=" + *exec + " --alongside " + *argument + "\n" +
           "Terminal=false\n"
           "Categories=Utility;\n"
           "StartupWMClass=" + id + "\n" +
           // The copy is started by the agent, which no startup notice reaches.
           "StartupNotify=false\n" +
           generatedEntryMark + "\n" +
           profileKey + "=" + shown + "\n" +
           iconStampKey + "=" + desktopEntryString(iconStamp) + "\n";
}

std::vector<ProfileDesktopEntries::IconFolder> ProfileDesktopEntries::iconFolders(
    const std::vector<std::string>& dataDirs) {
    for (const auto& dir : dataDirs) {
        const auto text = readOwnFile(fs::path(dir) / "icons" / "hicolor" / "index.theme", maximumEntryBytes);
        if (!text) continue;
        struct Folder {
            int size = 0;
            int maxSize = 0;
            int scale = 1;
            bool applications = false;
            bool scalable = false;
        };
        // Keyed by group name, since each folder of the theme is described in a group named after
        // its path. The map also gives the result a fixed order.
        std::map<std::string, Folder> folders;
        forEachKeyFileEntry(*text, [&](const std::string& group, const KeyFileLine& read) {
            if (group == "Icon Theme") return true;
            Folder& folder = folders[group];
            // A value that is not a number reads as 0, and a size of 0 drops the folder below.
            if (read.key == "Size") folder.size = std::atoi(read.value.c_str());
            if (read.key == "MaxSize") folder.maxSize = std::atoi(read.value.c_str());
            if (read.key == "Scale") folder.scale = std::atoi(read.value.c_str());
            if (read.key == "Context") folder.applications = read.value == "Applications";
            if (read.key == "Type") folder.scalable = read.value == "Scalable";
            return true;
        });
        std::vector<IconFolder> found;
        for (const auto& [name, folder] : folders) {
            // Size counts before scaling: 48 at scale 2 needs an image of 96 pixels, while 512 at
            // scale 2 comes to 1024 and is passed over as too large.
            const int pixels = folder.size * folder.scale;
            // A scalable folder of one size only (hicolor's 256x256) holds images of that size;
            // one of many sizes holds drawings. A folder's name becomes a path: one that climbs
            // out of the theme is not taken.
            const bool oneSize = !folder.scalable || folder.maxSize == folder.size;
            if (!folder.applications || !oneSize || pixels <= 0 || pixels > largestIcon ||
                name.find("..") != std::string::npos || name.front() == '/')
                continue;
            found.push_back({name, pixels});
        }
        // A description that lists no usable folder does not end the search; the next data
        // directory is tried.
        if (!found.empty()) return found;
    }
    std::vector<IconFolder> common;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        common.push_back({std::to_string(size) + "x" + std::to_string(size) + "/apps", size});
    return common;
}

// Walks the PNG's chunks from just behind the signature. Each has four bytes of length, four of
// type, the data and four of checksum, hence the 12 bytes besides the data: a header chunk of 13
// bytes at 8 puts the next chunk at 33.
bool ProfileDesktopEntries::markedIcon(const std::string& png) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (png.compare(0, signature.size(), signature) != 0) return false;
    // A text chunk holds keyword, zero byte and value, here 23 + 1 + 4 = 28 bytes, and the chunk's
    // data must equal them exactly.
    const std::string wanted = std::string(iconMarkKeyword) + '\0' + iconMarkValue;
    for (std::size_t at = signature.size(); at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        // The loop's condition keeps this subtraction from wrapping. A chunk that runs past the
        // data ends the walk, so in the head ownIcon() reads, the mark counts only if its chunk
        // lies there whole.
        if (length > png.size() - at - 12) return false;
        const std::string type = png.substr(at + 4, 4);
        if (type == "tEXt" && png.compare(at + 8, length, wanted) == 0) return true;
        if (type == "IDAT" || type == "IEND") return false;  // the mark is written before the image
        at += 12 + length;
    }
    return false;
}

std::string ProfileDesktopEntries::entryPath(const std::string& profileName) const {
    return (fs::path(places_.dataHome) / "applications" /
            (DesktopIdentity::applicationId(profileName) + entrySuffix))
        .string();
}

// One path for each of folders_, in the same order; write() uses one index for both.
std::vector<std::string> ProfileDesktopEntries::iconPaths(const std::string& profileName) const {
    const fs::path theme = fs::path(places_.dataHome) / "icons" / "hicolor";
    std::vector<std::string> paths;
    for (const auto& folder : folders_)
        paths.push_back((theme / folder.folder / (DesktopIdentity::applicationId(profileName) + iconSuffix)).string());
    return paths;
}

bool ProfileDesktopEntries::update(const std::vector<std::string>& profileNames) {
    removeAllBut(profileNames);
    bool written = true;
    // A profile that fails does not keep the others from being written.
    for (const auto& name : profileNames)
        if (!write(name)) written = false;
    return written;
}

// Compares ids, not names, because ids are what the file names carry. "default" is never wanted,
// so a marked entry under its id goes too.
void ProfileDesktopEntries::removeAllBut(const std::vector<std::string>& profileNames) {
    std::set<std::string> wanted;
    for (const auto& name : profileNames)
        if (name != defaultProfileName) wanted.insert(DesktopIdentity::applicationId(name));

    // This program's entries of profiles that are gone.
    const fs::path applications = fs::path(places_.dataHome) / "applications";
    std::error_code error;
    // Gathered first and removed after the loop, so that the folder does not change while it is
    // being read. The name only makes a file a candidate; remove() checks the mark.
    std::vector<std::string> gone;
    for (fs::directory_iterator it(applications, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (!file.starts_with(DesktopIdentity::idPrefix) || !file.ends_with(entrySuffix)) continue;
        const std::string id = file.substr(0, file.size() - std::string(entrySuffix).size());
        if (!wanted.contains(id)) gone.push_back(id);
    }
    for (const auto& id : gone) remove(id);
}

bool ProfileDesktopEntries::write(const std::string& profileName) {
    // There is nothing to write for it, which is no failure.
    if (profileName == defaultProfileName) return true;
    const std::string text = entryText(profileName, places_.program, icons_.stamp(profileName));
    if (text.empty()) {
        qCWarning(systemLog, "no desktop entry for the profile %s: its name cannot be written into one",
                  profileName.c_str());
        return false;
    }
    const fs::path entry = entryPath(profileName);
    const auto current = readOwnFile(entry, maximumEntryBytes);
    if (somethingAt(entry) && (!current || !ownEntry(*current))) {
        qCWarning(systemLog, "%s is not quillvesper's; the profile %s gets no entry of its own",
                  entry.c_str(), profileName.c_str());
        return false;
    }

    // The icons first, so that the entry appears with them: each one missing or drawn from
    // something else is drawn again.
    const bool stale = !current || *current != text;
    bool complete = true;
    const std::vector<std::string> icons = iconPaths(profileName);
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        const fs::path icon = icons[i];
        const bool own = ownIcon(icon);
        // An icon of another program is kept and does not make the result false.
        if (somethingAt(icon) && !own) {
            qCWarning(systemLog, "%s is not quillvesper's and is left as it is", icon.c_str());
            continue;
        }
        if (own && !stale) continue;
        const std::string png = icons_.png(profileName, folders_[i].pixels);
        // An icon without the mark is refused, since later calls would take it for another
        // program's and neither replace nor remove it.
        if (png.empty() || !markedIcon(png) || writeFileAtomically(icon, png)) {
            qCWarning(systemLog, "the icon %s could not be written", icon.c_str());
            complete = false;
        }
    }
    if (!stale) return complete;
    // Written even when an icon failed, though the result is then still false.
    if (const auto failed = writeFileAtomically(entry, text)) {
        qCWarning(systemLog, "the desktop entry %s could not be written: %s", entry.c_str(),
                  failed.message().c_str());
        return false;
    }
    return complete;
}

// Without a marked entry nothing is touched, icons included. The entry goes last: removeAllBut()
// finds profiles by their entries, so a removal cut short can be taken up again.
void ProfileDesktopEntries::remove(const std::string& id) {
    const fs::path entry = fs::path(places_.dataHome) / "applications" / (id + entrySuffix);
    const auto current = readOwnFile(entry, maximumEntryBytes);
    if (!current || !ownEntry(*current)) return;
    std::error_code error;
    // Its icons in every folder of the theme, also one no longer listed.
    const fs::path theme = fs::path(places_.dataHome) / "icons" / "hicolor";
    std::vector<fs::path> icons;
    for (fs::recursive_directory_iterator it(theme, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == id + iconSuffix) icons.push_back(it->path());
    for (const auto& icon : icons)
        if (ownIcon(icon)) fs::remove(icon, error);
    if (!fs::remove(entry, error))
        qCWarning(systemLog, "the desktop entry %s could not be removed: %s", entry.c_str(), error.message().c_str());
}

}  // namespace qv
