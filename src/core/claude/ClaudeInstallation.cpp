#include "core/claude/ClaudeInstallation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "core/claude/FlatpakExport.h"
#include "core/claude/ProgramFiles.h"
#include "core/claude/ShellWords.h"

namespace qv {

namespace fs = std::filesystem;
using ProgramFiles::isExecutableFile;
using ProgramFiles::readHead;

namespace {

constexpr const char* executableInBundle = "/Contents/MacOS/Claude";
constexpr std::string_view mountPrefix = ".mount_";
constexpr std::size_t scriptReadLimit = 64 * 1024;
// A wrapper of a wrapper is followed this far.
constexpr int maxWrapperDepth = 4;

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}


std::string canonical(const std::string& path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved.string();
}


bool isAppImageFile(const std::string& path, const std::string& head) {
    // Type 1 and 2 images carry "AI" and their type after the ELF magic.
    if (head.size() >= 11 && head.compare(0, 4, "\x7f" "ELF") == 0 && head[8] == 'A' && head[9] == 'I' &&
        (head[10] == 1 || head[10] == 2))
        return true;
    return lowercase(fs::path(path).filename().string()).ends_with(".appimage");
}

// The entries of a folder whose lower-case names pass `wanted`, sorted, so that the order does
// not depend on the file system's.
template <typename Wanted>
std::vector<std::string> namedEntries(const std::string& folder, Wanted wanted) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (wanted(lowercase(it->path().filename().string()))) found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    return found;
}

bool isClaudeImageName(const std::string& lowercaseName) {
    return lowercaseName.starts_with("claude") && lowercaseName.ends_with(".appimage");
}

bool isSystemToolDirectory(const fs::path& directory) {
    static const std::array<std::string, 4> tools = {"/bin", "/usr/bin", "/sbin", "/usr/sbin"};
    return std::find(tools.begin(), tools.end(), directory.string()) != tools.end();
}

std::optional<ClaudeInstallation> inspect(const std::string& path, const std::vector<std::string>& searchPath,
                                          int depth);

// A script's program: the target of its exec line, else of a line that starts an
// absolute program in the background. Simple assignments before it are expanded.
std::optional<ClaudeInstallation> inspectScript(const std::string& path, const std::string& head,
                                                const std::vector<std::string>& searchPath, int depth) {
    std::map<std::string, std::string> variables;
    std::size_t start = 0;
    std::optional<std::string> background;
    const std::string self = canonical(path);
    while (start < head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        start = end + 1;
        char terminator = 0;
        std::vector<std::string> words = shellWords(line, variables, &terminator);
        if (words.empty()) continue;
        if ((words[0] == "export" || words[0] == "local" || words[0] == "readonly") && words.size() > 1)
            words.erase(words.begin());
        if (words.size() == 1 && isAssignment(words[0])) {
            const std::size_t equals = words[0].find('=');
            variables[words[0].substr(0, equals)] = words[0].substr(equals + 1);
            continue;
        }
        bool isExec = false;
        const auto program = commandProgram(words, isExec);
        if (!program || !program->starts_with('/') || !isExecutableFile(*program)) continue;
        if (canonical(*program) == self) continue;
        if (isExec) {
            auto target = inspect(*program, searchPath, depth + 1);
            if (!target || target->kind == InstallationKind::appImage || target->kind == InstallationKind::bundle)
                return std::nullopt;
            // The wrapper is started as it is (it may set up the environment); the process
            // it becomes runs the target's program.
            if (target->kind == InstallationKind::executable) target->kind = InstallationKind::execWrapper;
            target->path = path;
            target->launchPath = path;
            return target;
        }
        if (terminator == '&' && !background && !isSystemToolDirectory(fs::path(*program).parent_path()))
            background = *program;
    }
    if (!background) return std::nullopt;
    auto target = inspect(*background, searchPath, depth + 1);
    if (!target || target->kind == InstallationKind::appImage || target->kind == InstallationKind::bundle)
        return std::nullopt;
    target->kind = InstallationKind::forkingLauncher;
    target->path = path;
    target->launchPath = path;
    return target;
}

// The program of a desktop entry's Exec key in its [Desktop Entry] group, in the entry's first
// `scriptReadLimit` bytes.
std::optional<ClaudeInstallation> inspectDesktopEntry(const std::string& path,
                                                      const std::vector<std::string>& searchPath, int depth) {
    // Only a regular file is opened: a FIFO would block the open, a device never end.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::istringstream in(readHead(path, scriptReadLimit));
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (line.starts_with('[')) {
            inEntry = line.starts_with("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.starts_with("Exec=")) continue;
        bool isExec = false;
        const auto program = commandProgram(shellWords(line.substr(5), {}), isExec);
        if (!program) return std::nullopt;
        std::string found = *program;
        if (found.find('/') == std::string::npos) {
            found.clear();
            for (const auto& directory : searchPath) {
                if (directory.empty() || directory.front() != '/') continue;
                if (isExecutableFile(directory + "/" + *program)) {
                    found = directory + "/" + *program;
                    break;
                }
            }
        }
        if (found.empty() || lowercase(found).ends_with(".desktop")) return std::nullopt;
        auto target = inspect(found, searchPath, depth + 1);
        if (target) target->path = path;
        return target;
    }
    return std::nullopt;
}

std::optional<ClaudeInstallation> inspect(const std::string& path, const std::vector<std::string>& searchPath,
                                          int depth) {
    if (path.empty() || depth > maxWrapperDepth) return std::nullopt;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        const std::string program = path + executableInBundle;
        if (!isExecutableFile(program)) return std::nullopt;
        return ClaudeInstallation{InstallationKind::bundle, path, program, canonical(program)};
    }
    if (lowercase(path).ends_with(".desktop")) return inspectDesktopEntry(path, searchPath, depth);
    if (!isExecutableFile(path)) return std::nullopt;

    const std::string head = readHead(path, scriptReadLimit);
    if (isAppImageFile(path, head)) return ClaudeInstallation{InstallationKind::appImage, path, path, ""};
    if (head.starts_with("#!")) {
        // A Flatpak launcher runs the sandbox's program, never flatpak's own.
        if (const auto run = FlatpakExport::runOf(head)) return FlatpakExport::inspect(path, *run);
        return inspectScript(path, head, searchPath, depth);
    }
    // A program: started through the path as found, so that a link keeps working.
    return ClaudeInstallation{InstallationKind::executable, path, path, canonical(path)};
}

}  // namespace

bool ClaudeInstallation::mayRunExecutable(const std::string& reported) const {
    if (kind != InstallationKind::appImage) return !executable.empty() && reported == executable;
    // <tmp>/.mount_<name><random>/...: inside some image's mount.
    for (const auto& component : fs::path(reported))
        if (component.string().starts_with(mountPrefix)) return true;
    return false;
}

bool ClaudeInstallation::isThisImage(const std::string& appImageVariable) const {
    return !appImageVariable.empty() && (appImageVariable == path || canonical(appImageVariable) == canonical(path));
}

bool ClaudeInstallation::mountFitsImage(const std::string& reported) const {
    const std::string name = fs::path(path).filename().string();
    const std::string expected = std::string(mountPrefix) + name.substr(0, std::min<std::size_t>(name.size(), 6));
    for (const auto& component : fs::path(reported)) {
        const std::string text = component.string();
        if (text.starts_with(mountPrefix)) return text.starts_with(expected) && text.size() == expected.size() + 6;
    }
    return false;
}

std::optional<ClaudeInstallation> inspectInstallation(const std::string& path,
                                                      const std::vector<std::string>& searchPath) {
    return inspect(path, searchPath, 0);
}

std::vector<std::string> installationCandidates(const std::string& systemRoot, const std::string& home,
                                                const std::vector<std::string>& searchPath) {
    std::vector<std::string> candidates;
    const auto add = [&candidates](std::string path) {
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
            candidates.push_back(std::move(path));
    };
    // The packages, through their launchers, then the official one's program folder.
    add(systemRoot + "/usr/bin/claude-desktop");
    add(systemRoot + "/usr/lib/claude-desktop/claude-desktop");
    add(systemRoot + "/usr/bin/claude-desktop-unofficial");
    // A launcher on the PATH (a bare "claude" is Claude Code's command line, never this).
    for (const std::string& directory : searchPath) {
        if (!directory.starts_with('/')) continue;
        add(directory + "/claude-desktop");
    }
    // Unpacked archives in /opt: /opt/Claude, /opt/claude-desktop, ...
    for (const std::string& folder : namedEntries(systemRoot + "/opt", [](const std::string& name) {
             return name.starts_with("claude");
         })) {
        for (const char* program : {"/claude-desktop", "/claude", "/Claude"}) add(folder + program);
        for (const std::string& image : namedEntries(folder, isClaudeImageName)) add(image);
    }
    for (const std::string& folder : {home + "/Applications", home + "/.local/bin"})
        for (const std::string& image : namedEntries(folder, isClaudeImageName)) add(image);
    // Flatpak's exported launchers, the user's installation before the system's.
    for (const std::string& folder :
         {home + "/.local/share/flatpak/exports/bin", systemRoot + "/var/lib/flatpak/exports/bin"})
        for (const std::string& launcher : namedEntries(folder, [](const std::string& name) {
                 return name.find("claude") != std::string::npos;
             }))
            add(launcher);
    add(home + "/.nix-profile/bin/claude-desktop");
    add(systemRoot + "/Applications/Claude.app");
    add(home + "/Applications/Claude.app");
    return candidates;
}

}  // namespace qv
