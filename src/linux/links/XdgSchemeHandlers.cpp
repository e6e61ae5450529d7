/*
 * Queries and sets default handlers by running xdg-mime and waiting for it; clearing one rewrites
 * mimeapps.list under configHome through withoutDefaultApplication. The directories and the
 * program path come from places_, which placesFromEnvironment can supply. ensureOwnEntry looks for
 * the desktop entry in the data directories and, when none has it, writes the text built by
 * linksEntryText below dataHome.
 */
#include "linux/links/XdgSchemeHandlers.h"

#include <QProcess>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/common/SearchPath.h"
#include "linux/links/MimeAppsList.h"
#include "linux/system/DesktopEntryExec.h"
#include "linux/system/PosixFiles.h"

namespace qv {

namespace {

constexpr int toolTimeoutMs = 10000;

struct ToolResult {
    bool succeeded = false;
    std::string output;
};

// Blocks the caller while the tool runs. A tool that cannot be started, or still runs after 10
// seconds, gives a failed result with empty output.
ToolResult runXdgMime(const QStringList& arguments) {
    QProcess process;
    process.setProgram(QStringLiteral("xdg-mime"));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        // Reaps the killed tool, so that the QProcess is not destroyed while its process still
        // runs.
        process.waitForFinished();
        return {};
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return {succeeded, process.readAllStandardOutput().trimmed().toStdString()};
}

std::vector<std::string> splitPath(const char* value, std::vector<std::string> fallback) {
    auto parts = searchPathDirectories(value ? value : "");
    return parts.empty() ? fallback : parts;
}

// A relative path counts as unset: with the home /home/a, XDG_CONFIG_HOME=conf gives
// /home/a/.config.
std::string absoluteOr(const char* value, const std::string& fallback) {
    return value && value[0] == '/' ? std::string(value) : fallback;
}

}  // namespace

XdgSchemeHandlers::Places XdgSchemeHandlers::placesFromEnvironment(const std::string& home) {
    std::error_code error;
    // The link leads to the running executable. When it cannot be read, program stays empty and
    // ensureOwnEntry writes no entry.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return {absoluteOr(std::getenv("XDG_CONFIG_HOME"), home + "/.config"),
            absoluteOr(std::getenv("XDG_DATA_HOME"), home + "/.local/share"),
            splitPath(std::getenv("XDG_DATA_DIRS"), {"/usr/local/share", "/usr/share"}), error ? "" : self.string()};
}

std::optional<std::string> XdgSchemeHandlers::linksEntryText(const std::string& program) {
    const auto exec = desktopEntryExec(program);
    if (!exec) return std::nullopt;
    // The desktop puts the opened link in place of %u, so the program receives it as the argument
    // after --open-url.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=quillvesper links\n"
           "Comment=Hands claude:// links to the Claude profile that asked for them\n"
           "Exec=" + *exec + " --open-url %u\n"
           "MimeType=x-scheme-handler/claude;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

bool XdgSchemeHandlers::ensureOwnEntry(const std::string& desktopEntry) {
    // The user's own directory is searched before the system ones. A file of that name in any of
    // them is enough: its contents are not compared, and it is left as it is.
    std::vector<std::string> places{places_.dataHome};
    places.insert(places.end(), places_.dataDirs.begin(), places_.dataDirs.end());
    std::error_code error;
    for (const auto& place : places)
        if (std::filesystem::is_regular_file(place + "/applications/" + desktopEntry, error)) return true;
    if (places_.program.empty()) return false;
    const auto text = linksEntryText(places_.program);
    if (!text) {
        std::fprintf(stderr, "quillvesper: no links entry can start this program from its current location: "
                             "the path \"%s\" holds a control character, a %% or text that is not UTF-8\n",
                     places_.program.c_str());
        return false;
    }
    const std::string folder = places_.dataHome + "/applications";
    // A folder that cannot be created shows up as a failed open below, which returns false.
    std::filesystem::create_directories(folder, error);
    QSaveFile out(QString::fromStdString(folder + "/" + desktopEntry));
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(text->data(), static_cast<qint64>(text->size()));
    // QSaveFile remembers a failed write and then refuses to commit, so this result covers the
    // write as well.
    return out.commit();
}

// Gives nothing both when the tool fails and when it prints no entry. The output
// "a.desktop;b.desktop" gives "a.desktop".
std::optional<std::string> XdgSchemeHandlers::defaultHandler(const std::string& type) {
    const ToolResult result = runXdgMime({"query", "default", QString::fromStdString(type)});
    if (!result.succeeded || result.output.empty()) return std::nullopt;
    // One entry; a list keeps its first.
    return result.output.substr(0, result.output.find(';'));
}

bool XdgSchemeHandlers::setDefaultHandler(const std::string& type, const std::string& desktopEntry) {
    // xdg-mime takes the entry before the type, the reverse of this method's parameters.
    return runXdgMime({"default", QString::fromStdString(desktopEntry), QString::fromStdString(type)}).succeeded;
}

bool XdgSchemeHandlers::clearDefaultHandler(const std::string& type) {
    const std::string path = places_.configHome + "/mimeapps.list";
    const Files::ReadResult list = PosixFiles::read(path, 1024 * 1024);
    if (list.status == Files::ReadStatus::missing) return true;  // no choice of the user's at all
    // The file stays untouched when it could not be read: writing back a text that was never
    // loaded would lose the user's other choices.
    if (list.status != Files::ReadStatus::read) return false;
    // Whole or not at all: a reader never sees half a file.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::string text = withoutDefaultApplication(list.contents, type);
    out.write(text.data(), static_cast<qint64>(text.size()));
    return out.commit();
}

}  // namespace qv
