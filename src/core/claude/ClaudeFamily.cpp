/*
 * Judges an inspected installation by its kind, its path and the files beside its program, without
 * starting anything. AppImages and bundles pass by kind alone; the other kinds must sit in a known
 * place or have their program in a Chromium or Electron folder. The name test stands apart and
 * decides nothing in the other two.
 */
#include "core/claude/ClaudeFamily.h"

#include <algorithm>
#include <cctype>

#include "core/common/PathText.h"
#include "platform/Files.h"

namespace qv::ClaudeFamily {

namespace {

std::string lowercaseName(const std::string& path) {
    std::string name = PathText::fileName(path);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

bool isChromiumProgramFolder(Files& files, const std::string& folder) {
    if (folder.empty()) return false;
    const auto inFolder = [&folder](const std::string& name) { return PathText::joined(folder, name); };
    if (files.isRegularFile(inFolder("resources/app.asar"))) return true;
    // Without app.asar, a snapshot and at least one regular .pak file are both needed; an
    // unreadable folder lists as empty and so fails.
    const bool snapshot =
        files.isRegularFile(inFolder("snapshot_blob.bin")) || files.isRegularFile(inFolder("v8_context_snapshot.bin"));
    if (!snapshot) return false;
    for (const Files::Entry& entry : files.entries(folder).value_or(std::vector<Files::Entry>{}))
        if (PathText::extension(entry.name) == ".pak" && files.isRegularFile(inFolder(entry.name))) return true;
    return false;
}

bool accepts(Files& files, const ClaudeInstallation& installation, const std::vector<std::string>& knownPlaces) {
    switch (installation.kind) {
        case InstallationKind::appImage:
        case InstallationKind::bundle:
            return true;
        case InstallationKind::executable:
        case InstallationKind::execWrapper:
        case InstallationKind::forkingLauncher:
            break;
    }
    // Compared as text with links unresolved, so the path must be spelled as in the list.
    if (std::find(knownPlaces.begin(), knownPlaces.end(), installation.path) != knownPlaces.end()) return true;
    return isChromiumProgramFolder(files, PathText::parentPath(installation.executable));
}

bool isNamedLikeClaude(const ClaudeInstallation& installation) {
    // Only file names count: /opt/claude/run does not match through its folder.
    for (const std::string* path : {&installation.path, &installation.launchPath, &installation.executable})
        if (lowercaseName(*path).find("claude") != std::string::npos) return true;
    return false;
}

}  // namespace qv::ClaudeFamily
