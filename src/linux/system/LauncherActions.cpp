#include "linux/system/LauncherActions.h"

#include <filesystem>
#include <optional>
#include <string>

#include "core/common/KeyFileLine.h"
#include "core/common/TextLines.h"
#include "linux/system/AtomicFile.h"
#include "linux/system/DesktopEntryExec.h"
#include "linux/system/PosixFiles.h"
#include "linux/system/SystemLog.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr const char* generatedMark = generatedEntryMark;

// A desktop entry is a few kilobytes; anything larger is not one.
constexpr std::size_t maximumEntryBytes = 64 * 1024;

std::optional<std::string> readEntry(const fs::path& path) {
    auto result = PosixFiles::read(path, maximumEntryBytes);
    if (result.status != Files::ReadStatus::read) return std::nullopt;
    return std::move(result.contents);
}

}  // namespace

std::string LauncherActions::entryText(const std::string& installedEntry, const std::string& program,
                                       const std::vector<std::string>& profileNames) {
    const auto exec = desktopEntryExec(program);
    std::vector<std::pair<std::string, std::string>> actions;  // Name, Exec
    for (const std::string& name : profileNames) {
        const auto argument = desktopEntryExec(name);
        if (exec && argument) actions.emplace_back("Start " + name, *exec + " --start " + *argument);
    }

    std::string text;
    bool inMainGroup = false;
    forEachLine(installedEntry, [&](std::string_view line) {
        const KeyFileLine read = readKeyFileLine(line);
        if (read.kind == KeyFileLine::Kind::group) {
            if (inMainGroup) return false;  // the installed entry's own actions are not carried over
            inMainGroup = read.group == "Desktop Entry";
        }
        const bool entry = read.kind == KeyFileLine::Kind::entry;
        if (!inMainGroup || line == generatedMark || (entry && read.key == "Actions")) return true;
        if (entry && read.key == "Exec" && exec) text += "Exec=" + *exec;
        else text += line;
        text += '\n';
        return true;
    });
    if (!actions.empty()) {
        text += "Actions=";
        for (std::size_t i = 0; i < actions.size(); ++i) text += "start-" + std::to_string(i) + ';';
        text += '\n';
    }
    text += std::string(generatedMark) + '\n';
    for (std::size_t i = 0; i < actions.size(); ++i)
        text += "\n[Desktop Action start-" + std::to_string(i) + "]\nName=" + desktopEntryString(actions[i].first) +
                "\nExec=" + actions[i].second + '\n';
    return text;
}

bool LauncherActions::update(const std::vector<std::string>& profileNames) {
    std::optional<std::string> installed;
    for (const auto& dir : places_.dataDirs)
        if ((installed = readEntry(fs::path(dir) / "applications" / entryName))) break;
    if (!installed || !desktopEntryExec(places_.program)) return false;

    const fs::path own = fs::path(places_.dataHome) / "applications" / entryName;
    std::string current;
    std::error_code error;
    if (fs::exists(fs::symlink_status(own, error))) {
        // Only a file this program wrote is replaced: not a link, not the user's own entry.
        const auto read = fs::is_symlink(fs::symlink_status(own, error)) ? std::nullopt : readEntry(own);
        if (!read || read->find(std::string("\n") + generatedMark + "\n") == std::string::npos) return false;
        current = *read;
    }
    const std::string text = entryText(*installed, places_.program, profileNames);
    if (text == current) return true;
    if (const auto failed = writeFileAtomically(own, text)) {
        qCWarning(systemLog, "cannot write the launcher's actions to %s: %s", own.c_str(), failed.message().c_str());
        return false;
    }
    return true;
}

}  // namespace qv
