#include "core/claude/FlatpakExport.h"

#include "core/claude/ShellWords.h"
#include "core/common/KeyFileLine.h"
#include "core/common/PathText.h"
#include "core/common/TextLines.h"
#include "platform/Files.h"

namespace qv::FlatpakExport {

namespace {

constexpr std::string_view sandboxRoot = "/app";
constexpr std::size_t metadataReadLimit = 64 * 1024;
// A script of the application's that execs another of its programs is followed this far.
constexpr int maxScriptDepth = 4;



// The deployment folder of an export: <deploy>/export/bin/<app id>, reached through the links
// exports/bin/<app id> -> app/<id>/current/active/export/bin/<id>.
std::optional<std::string> deploymentOf(Files& files, const std::string& exportPath) {
    const auto resolved = files.resolved(exportPath);
    if (!resolved) return std::nullopt;
    const std::string bin = PathText::parentPath(*resolved);
    const std::string exported = PathText::parentPath(bin);
    if (PathText::fileName(bin) != "bin" || PathText::fileName(exported) != "export") return std::nullopt;
    return PathText::parentPath(exported);
}

// The application's default command, from the [Application] group of its metadata.
std::string defaultCommand(Files& files, const std::string& deployment) {
    return keyFileValue(files.readHead(PathText::joined(deployment, "metadata"), metadataReadLimit), "Application",
                        "command")
        .value_or("");
}

// A path inside the sandbox (/app/...) as it lies in the deployment's files.
std::optional<std::string> onHost(const std::string& appFiles, const std::string& sandboxPath) {
    if (sandboxPath == sandboxRoot || !sandboxPath.starts_with(std::string(sandboxRoot) + "/")) return std::nullopt;
    return PathText::joined(appFiles, sandboxPath.substr(sandboxRoot.size() + 1));
}

// The program a command of the application runs, as a path on the host: the file itself, with
// links resolved inside the files, or the program a script of the application execs.
std::optional<std::string> programOf(Files& files, const std::string& appFiles, const std::string& candidate,
                                     int depth) {
    if (depth > maxScriptDepth || !files.isExecutableFile(candidate)) return std::nullopt;
    const auto program = files.resolved(candidate);
    const auto appFilesResolved = files.resolved(appFiles);
    // A link that leaves the files names something of the runtime, not the application.
    if (!program || !appFilesResolved || PathText::relativeTo(*program, *appFilesResolved).starts_with(".."))
        return std::nullopt;
    const std::string head = files.readHead(*program, metadataReadLimit);
    if (!head.starts_with("#!")) return program;
    std::optional<std::string> found;
    forEachLine(head, [&](std::string_view line) {
        bool isExec = false;
        const auto program = commandProgram(shellWords(std::string(line), {}), isExec);
        if (!program || !isExec) return true;
        const auto host = onHost(appFiles, *program);
        if (!host) return true;
        found = programOf(files, appFiles, *host, depth + 1);
        return false;
    });
    return found;
}

}  // namespace

std::optional<Run> runOf(const std::string& scriptHead) {
    std::optional<Run> found;
    forEachLine(scriptHead, [&](std::string_view line) {
        const std::vector<std::string> words = shellWords(std::string(line), {});
        std::size_t at = 0;
        while (at < words.size() && PathText::fileName(words[at]) != "flatpak") ++at;
        if (at + 1 >= words.size() || words[at + 1] != "run") return true;
        Run run;
        for (std::size_t i = at + 2; i < words.size(); ++i) {
            if (words[i].starts_with("--command=")) {
                run.command = words[i].substr(10);
            } else if (!words[i].starts_with('-')) {
                run.appId = words[i];
                break;
            }
        }
        if (run.appId.empty()) return true;
        found = std::move(run);
        return false;
    });
    return found;
}

std::optional<ClaudeInstallation> inspect(Files& files, const std::string& path, const Run& run) {
    const auto deployment = deploymentOf(files, path);
    if (!deployment) return std::nullopt;
    const std::string appFiles = PathText::joined(*deployment, "files");
    const std::string command = run.command.empty() ? defaultCommand(files, *deployment) : run.command;
    if (command.empty() || command.find("..") != std::string::npos) return std::nullopt;
    // A bare command is looked up in the application's bin folder, as its sandbox's PATH does.
    const auto commandPath = command.starts_with('/') ? onHost(appFiles, command)
                                                      : std::optional(PathText::joined(appFiles, "bin/" + command));
    if (!commandPath) return std::nullopt;
    const auto program = programOf(files, appFiles, *commandPath, 0);
    if (!program) return std::nullopt;
    const std::string inside = PathText::relativeTo(*program, files.resolved(appFiles).value_or(""));
    return ClaudeInstallation{InstallationKind::forkingLauncher, path, path, std::string(sandboxRoot) + "/" + inside,
                              true};
}

}  // namespace qv::FlatpakExport
