#include "core/claude/FlatpakExport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/claude/ProgramFiles.h"
#include "core/claude/ShellWords.h"

namespace qv::FlatpakExport {

namespace fs = std::filesystem;
using ProgramFiles::isExecutableFile;
using ProgramFiles::readHead;

namespace {

constexpr std::string_view sandboxRoot = "/app";
constexpr std::size_t metadataReadLimit = 64 * 1024;
// A script of the application's that execs another of its programs is followed this far.
constexpr int maxScriptDepth = 4;



// The deployment folder of an export: <deploy>/export/bin/<app id>, reached through the links
// exports/bin/<app id> -> app/<id>/current/active/export/bin/<id>.
std::optional<fs::path> deploymentOf(const std::string& exportPath) {
    std::error_code error;
    const fs::path resolved = fs::canonical(exportPath, error);
    if (error) return std::nullopt;
    const fs::path bin = resolved.parent_path();
    if (bin.filename() != "bin" || bin.parent_path().filename() != "export") return std::nullopt;
    return bin.parent_path().parent_path();
}

// The application's default command, from the [Application] group of its metadata.
std::string defaultCommand(const fs::path& deployment) {
    std::istringstream in(readHead(deployment / "metadata", metadataReadLimit));
    std::string line;
    bool inApplication = false;
    while (std::getline(in, line)) {
        if (line.starts_with('[')) {
            inApplication = line.starts_with("[Application]");
            continue;
        }
        if (inApplication && line.starts_with("command=")) return line.substr(8);
    }
    return {};
}

// A path inside the sandbox (/app/...) as it lies in the deployment's files.
std::optional<fs::path> onHost(const fs::path& files, const std::string& sandboxPath) {
    if (sandboxPath == sandboxRoot || !sandboxPath.starts_with(std::string(sandboxRoot) + "/")) return std::nullopt;
    return files / sandboxPath.substr(sandboxRoot.size() + 1);
}

// The program a command of the application runs, as a path on the host: the file itself, with
// links resolved inside the files, or the program a script of the application execs.
std::optional<fs::path> programOf(const fs::path& files, fs::path candidate, int depth) {
    if (depth > maxScriptDepth || !isExecutableFile(candidate)) return std::nullopt;
    std::error_code error;
    candidate = fs::canonical(candidate, error);
    // A link that leaves the files names something of the runtime, not the application.
    if (error || candidate.lexically_relative(fs::canonical(files, error)).string().starts_with("..")) return std::nullopt;
    const std::string head = readHead(candidate, metadataReadLimit);
    if (!head.starts_with("#!")) return candidate;
    std::istringstream in(head);
    std::string line;
    while (std::getline(in, line)) {
        bool isExec = false;
        const auto program = commandProgram(shellWords(line, {}), isExec);
        if (!program || !isExec) continue;
        if (const auto host = onHost(files, *program)) return programOf(files, *host, depth + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Run> runOf(const std::string& scriptHead) {
    std::istringstream in(scriptHead);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> words = shellWords(line, {});
        std::size_t at = 0;
        while (at < words.size() && fs::path(words[at]).filename() != "flatpak") ++at;
        if (at + 1 >= words.size() || words[at + 1] != "run") continue;
        Run run;
        for (std::size_t i = at + 2; i < words.size(); ++i) {
            if (words[i].starts_with("--command=")) {
                run.command = words[i].substr(10);
            } else if (!words[i].starts_with('-')) {
                run.appId = words[i];
                break;
            }
        }
        if (!run.appId.empty()) return run;
    }
    return std::nullopt;
}

std::optional<ClaudeInstallation> inspect(const std::string& path, const Run& run) {
    const auto deployment = deploymentOf(path);
    if (!deployment) return std::nullopt;
    const fs::path files = *deployment / "files";
    const std::string command = run.command.empty() ? defaultCommand(*deployment) : run.command;
    if (command.empty() || command.find("..") != std::string::npos) return std::nullopt;
    // A bare command is looked up in the application's bin folder, as its sandbox's PATH does.
    const auto commandPath = command.starts_with('/') ? onHost(files, command) : std::optional(files / "bin" / command);
    if (!commandPath) return std::nullopt;
    const auto program = programOf(files, *commandPath, 0);
    if (!program) return std::nullopt;
    std::error_code error;
    const std::string inside = program->lexically_relative(fs::canonical(files, error)).string();
    return ClaudeInstallation{InstallationKind::forkingLauncher, path, path, std::string(sandboxRoot) + "/" + inside,
                              true};
}

}  // namespace qv::FlatpakExport
