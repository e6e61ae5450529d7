/*
 * Judges an inspected installation by its kind, its path and the files beside its program, without
 * running anything. An AppImage or a bundle passes on its kind alone; other kinds must match a
 * known place or have a program that lies in a folder laid out like Chromium's. The name test
 * stands apart from that decision and does not influence it.
 */
#include "core/claude/ClaudeFamily.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace qv::ClaudeFamily {

namespace fs = std::filesystem;

namespace {

std::string lowercaseName(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return fs::is_regular_file(path, error);
}

}  // namespace

bool isChromiumProgramFolder(const std::string& folder) {
    if (folder.empty()) return false;
    if (isRegularFile(fs::path(folder) / "resources" / "app.asar")) return true;
    const bool snapshot =
        isRegularFile(fs::path(folder) / "snapshot_blob.bin") || isRegularFile(fs::path(folder) / "v8_context_snapshot.bin");
    // A snapshot alone is not enough; a resource pack must lie beside it as well.
    if (!snapshot) return false;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".pak" && isRegularFile(it->path())) return true;
    return false;
}

bool accepts(const ClaudeInstallation& installation, const std::vector<std::string>& knownPlaces) {
    switch (installation.kind) {
        case InstallationKind::appImage:
        case InstallationKind::bundle:
            return true;
        case InstallationKind::executable:
        case InstallationKind::execWrapper:
        case InstallationKind::forkingLauncher:
            break;
    }
    // Paths are compared as text, so another spelling of a known place falls through to the folder
    // test.
    if (std::find(knownPlaces.begin(), knownPlaces.end(), installation.path) != knownPlaces.end()) return true;
    return isChromiumProgramFolder(fs::path(installation.executable).parent_path().string());
}

bool isNamedLikeClaude(const ClaudeInstallation& installation) {
    for (const std::string* path : {&installation.path, &installation.launchPath, &installation.executable})
        if (lowercaseName(*path).find("claude") != std::string::npos) return true;
    return false;
}

}  // namespace qv::ClaudeFamily
