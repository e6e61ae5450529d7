/*
 * Turns a path into a description of what to start and which program the main process then runs,
 * and lists the paths worth trying. Inspection is recursive: a script or desktop entry is read for
 * the program it names, which is inspected in turn one level deeper. As the calls return, each
 * wrapper puts its own path over the one found, while `executable` stays that of the innermost
 * program. That result is later matched against the programs and APPIMAGE values of running
 * processes.
 */
#include "core/claude/ClaudeInstallation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "core/claude/FlatpakExport.h"
#include "core/claude/ShellWords.h"
#include "core/common/KeyFileLine.h"
#include "core/common/PathText.h"
#include "platform/Files.h"

namespace qv {


namespace {

constexpr const char* executableInBundle = "/Contents/MacOS/Claude";
constexpr std::string_view mountPrefix = ".mount_";
// Only this much of a file is examined, so an exec line further down a script is not found.
constexpr std::size_t scriptReadLimit = 64 * 1024;
// A wrapper of a wrapper is followed this far.
constexpr int maxWrapperDepth = 4;

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}


// Falls back to the path as given when it cannot be resolved, so comparisons still have a text to
// work with.
std::string canonical(Files& files, const std::string& path) { return files.resolved(path).value_or(path); }


// Bytes 8 to 10 are read, hence the minimum of 11. An image without the mark is still recognised
// by its file name.
bool isAppImageFile(const std::string& path, const std::string& head) {
    // Type 1 and 2 images carry "AI" and their type after the ELF magic.
    if (head.size() >= 11 && head.compare(0, 4, "\x7f" "ELF") == 0 && head[8] == 'A' && head[9] == 'I' &&
        (head[10] == 1 || head[10] == 2))
        return true;
    return lowercase(PathText::fileName(path)).ends_with(".appimage");
}

// The entries of a folder whose lower-case names pass `wanted`, sorted, so that the order does
// not depend on the file system's.
template <typename Wanted>
std::vector<std::string> namedEntries(Files& files, const std::string& folder, Wanted wanted) {
    std::vector<std::string> found;
    // An unreadable folder counts as empty. Only the test sees the lower-case name; the path
    // returned keeps the real spelling.
    for (const Files::Entry& entry : files.entries(folder).value_or(std::vector<Files::Entry>{}))
        if (wanted(lowercase(entry.name))) found.push_back(PathText::joined(folder, entry.name));
    std::sort(found.begin(), found.end());
    return found;
}

bool isClaudeImageName(const std::string& lowercaseName) {
    return lowercaseName.starts_with("claude") && lowercaseName.ends_with(".appimage");
}

// Keeps a helper that a script puts in the background, such as "/usr/bin/tool &", from being taken
// for the program. Exec lines are not held to this.
bool isSystemToolDirectory(const std::string& directory) {
    static const std::array<std::string, 4> tools = {"/bin", "/usr/bin", "/sbin", "/usr/sbin"};
    return std::find(tools.begin(), tools.end(), directory) != tools.end();
}

std::optional<ClaudeInstallation> inspect(Files& files, const std::string& path,
                                          const std::vector<std::string>& searchPath, int depth);

// A script's program: the target of its exec line, else of a line that starts an
// absolute program in the background. Simple assignments before it are expanded.
std::optional<ClaudeInstallation> inspectScript(Files& files, const std::string& path, const std::string& head,
                                                const std::vector<std::string>& searchPath, int depth) {
    // Filled line by line, so an assignment is known only to the lines after it.
    std::map<std::string, std::string> variables;
    std::size_t start = 0;
    // The first background program is only remembered, because an exec line further down takes
    // precedence.
    std::optional<std::string> background;
    // Resolved, so that a script reached through a link still recognises its own real path.
    const std::string self = canonical(files, path);
    while (start < head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        start = end + 1;
        char terminator = 0;
        std::vector<std::string> words = shellWords(line, variables, &terminator);
        if (words.empty()) continue;
        // "export APP=/opt/x/app" is handled as "APP=/opt/x/app"; a bare "export" is left alone.
        if ((words[0] == "export" || words[0] == "local" || words[0] == "readonly") && words.size() > 1)
            words.erase(words.begin());
        if (words.size() == 1 && isAssignment(words[0])) {
            // Split at the first '=', so "OPTS=--a=b" stores "--a=b" under OPTS.
            const std::size_t equals = words[0].find('=');
            variables[words[0].substr(0, equals)] = words[0].substr(equals + 1);
            continue;
        }
        bool isExec = false;
        const auto program = commandProgram(words, isExec);
        // A line naming no program, a relative one or one that is not executable is passed over,
        // and the search goes on.
        if (!program || !program->starts_with('/') || !files.isExecutableFile(*program)) continue;
        // Following a line that names this very script would only repeat the inspection until the
        // depth limit.
        if (canonical(files, *program) == self) continue;
        if (isExec) {
            // The first usable exec line settles the matter: if its target is refused, the whole
            // script is, and neither later lines nor a remembered background program are tried.
            // AppImages are refused because their processes are matched by `path`, which would
            // become the script's.
            auto target = inspect(files, *program, searchPath, depth + 1);
            if (!target || target->kind == InstallationKind::appImage || target->kind == InstallationKind::bundle)
                return std::nullopt;
            // The wrapper is started as it is (it may set up the environment); the process
            // it becomes runs the target's program.
            if (target->kind == InstallationKind::executable) target->kind = InstallationKind::execWrapper;
            // These overwrite what the inner inspection set, so the outermost script is what gets
            // remembered and started. A target that is itself a forking launcher keeps that kind,
            // since exec merely puts that launcher in this script's place.
            target->path = path;
            target->launchPath = path;
            return target;
        }
        if (terminator == '&' && !background && !isSystemToolDirectory(PathText::parentPath(*program)))
            background = *program;
    }
    if (!background) return std::nullopt;
    auto target = inspect(files, *background, searchPath, depth + 1);
    if (!target || target->kind == InstallationKind::appImage || target->kind == InstallationKind::bundle)
        return std::nullopt;
    // Set whatever the target's kind was: even if it execs further, this script stays behind as
    // the parent.
    target->kind = InstallationKind::forkingLauncher;
    target->path = path;
    target->launchPath = path;
    return target;
}

// The program of a desktop entry's Exec key in its [Desktop Entry] group, in the entry's first
// `scriptReadLimit` bytes.
std::optional<ClaudeInstallation> inspectDesktopEntry(Files& files, const std::string& path,
                                                      const std::vector<std::string>& searchPath, int depth) {
    // Only a regular file is opened: a FIFO would block the open, a device never end.
    if (!files.isRegularFile(path)) return std::nullopt;
    const auto exec = keyFileValue(files.readHead(path, scriptReadLimit), "Desktop Entry", "Exec");
    if (!exec) return std::nullopt;
    bool isExec = false;
    const auto program = commandProgram(shellWords(*exec, {}), isExec);
    if (!program) return std::nullopt;
    std::string found = *program;
    // A bare command is looked up in the absolute folders of the search path, first match first. A
    // name with a slash is used as it stands.
    if (found.find('/') == std::string::npos) {
        found.clear();
        for (const auto& directory : searchPath) {
            if (directory.empty() || directory.front() != '/') continue;
            if (files.isExecutableFile(directory + "/" + *program)) {
                found = directory + "/" + *program;
                break;
            }
        }
    }
    // An entry whose Exec names another desktop entry is not followed.
    if (found.empty() || lowercase(found).ends_with(".desktop")) return std::nullopt;
    auto target = inspect(files, found, searchPath, depth + 1);
    // Only `path` becomes the entry's. `launchPath` stays as inspected, because a desktop entry
    // cannot itself be executed.
    if (target) target->path = path;
    return target;
}

// The order of the tests matters. Folders come first, and desktop entries come before the
// executable check because they need no execute permission. The path given has depth 0 and depth 5
// is refused, so at most four wrappers may surround a program; this also ends wrappers that name
// each other in a circle.
std::optional<ClaudeInstallation> inspect(Files& files, const std::string& path,
                                          const std::vector<std::string>& searchPath, int depth) {
    if (path.empty() || depth > maxWrapperDepth) return std::nullopt;
    if (files.isDirectory(path)) {
        const std::string program = path + executableInBundle;
        if (!files.isExecutableFile(program)) return std::nullopt;
        return ClaudeInstallation{InstallationKind::bundle, path, program, canonical(files, program)};
    }
    if (lowercase(path).ends_with(".desktop")) return inspectDesktopEntry(files, path, searchPath, depth);
    if (!files.isExecutableFile(path)) return std::nullopt;

    const std::string head = files.readHead(path, scriptReadLimit);
    // Tested before "#!", so an executable file named *.AppImage counts as an image whatever it
    // contains.
    if (isAppImageFile(path, head)) return ClaudeInstallation{InstallationKind::appImage, path, path, ""};
    if (head.starts_with("#!")) {
        // A Flatpak launcher runs the sandbox's program, never flatpak's own.
        if (const auto run = FlatpakExport::runOf(head)) return FlatpakExport::inspect(files, path, *run);
        return inspectScript(files, path, head, searchPath, depth);
    }
    // A program: started through the path as found, so that a link keeps working.
    return ClaudeInstallation{InstallationKind::executable, path, path, canonical(files, path)};
}

}  // namespace

bool ClaudeInstallation::mayRunExecutable(const std::string& reported) const {
    // An exact text comparison, so the reported path must have its links resolved too. An empty
    // `executable` matches nothing.
    if (kind != InstallationKind::appImage) return !executable.empty() && reported == executable;
    // <tmp>/.mount_<name><random>/...: inside some image's mount.
    for (const std::string& part : PathText::parts(reported))
        if (part.starts_with(mountPrefix)) return true;
    return false;
}

// The plain comparison spares resolving; the second lets a link and its target count as the same
// image. An unset variable never matches.
bool ClaudeInstallation::isThisImage(const std::string& appImageVariable, Files& files) const {
    return !appImageVariable.empty() &&
           (appImageVariable == path || canonical(files, appImageVariable) == canonical(files, path));
}

// For "Claude-1.AppImage" the expected start is ".mount_Claude", 13 characters, so
// ".mount_ClaudeAbC123" with 19 fits. A shorter file name is used whole. The first mount folder in
// the path decides; later ones are not looked at.
bool ClaudeInstallation::mountFitsImage(const std::string& reported) const {
    const std::string name = PathText::fileName(path);
    const std::string expected = std::string(mountPrefix) + name.substr(0, std::min<std::size_t>(name.size(), 6));
    for (const std::string& text : PathText::parts(reported)) {
        if (text.starts_with(mountPrefix)) return text.starts_with(expected) && text.size() == expected.size() + 6;
    }
    return false;
}

std::optional<ClaudeInstallation> inspectInstallation(Files& files, const std::string& path,
                                                      const std::vector<std::string>& searchPath) {
    return inspect(files, path, searchPath, 0);
}

// The order is the order of preference. Fixed places are added without checking that they exist,
// so each candidate still has to be inspected.
std::vector<std::string> installationCandidates(Files& files, const std::string& systemRoot, const std::string& home,
                                                const std::vector<std::string>& searchPath) {
    std::vector<std::string> candidates;
    // A repeated path keeps its first, higher position: with an empty `systemRoot` and /usr/bin on
    // the search path, /usr/bin/claude-desktop stays at the front.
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
        // A relative or empty entry would depend on the agent's working directory.
        if (!directory.starts_with('/')) continue;
        add(directory + "/claude-desktop");
    }
    // Unpacked archives in /opt: /opt/Claude, /opt/claude-desktop, ...
    for (const std::string& folder : namedEntries(files, systemRoot + "/opt", [](const std::string& name) {
             return name.starts_with("claude");
         })) {
        for (const char* program : {"/claude-desktop", "/claude", "/Claude"}) add(folder + program);
        for (const std::string& image : namedEntries(files, folder, isClaudeImageName)) add(image);
    }
    for (const std::string& folder : {home + "/Applications", home + "/.local/bin"})
        for (const std::string& image : namedEntries(files, folder, isClaudeImageName)) add(image);
    // Flatpak's exported launchers, the user's installation before the system's.
    for (const std::string& folder :
         {home + "/.local/share/flatpak/exports/bin", systemRoot + "/var/lib/flatpak/exports/bin"})
        for (const std::string& launcher : namedEntries(files, folder, [](const std::string& name) {
                 // Matched anywhere in the name, because Flatpak names its launchers by
                 // application ID, where the word need not come first.
                 return name.find("claude") != std::string::npos;
             }))
            add(launcher);
    add(home + "/.nix-profile/bin/claude-desktop");
    add(systemRoot + "/Applications/Claude.app");
    add(home + "/Applications/Claude.app");
    return candidates;
}

}  // namespace qv
