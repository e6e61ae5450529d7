#include "linux/system/LauncherActions.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "linux/system/AtomicFile.h"
#include "linux/system/DesktopEntryExec.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Marks an entry as this program's, so that a later update may replace it.
constexpr const char* generatedMark = "X-Quillvesper-Generated=true";

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hasKey(const std::string& line, const char* key) { return line.starts_with(std::string(key) + "="); }

// A localestring's escaping; the names that reach here hold no control character.
std::string escapedValue(const std::string& text) {
    std::string value;
    for (const char c : text) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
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

    std::ostringstream text;
    std::istringstream in(installedEntry);
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with('[')) {
            if (inMainGroup) break;  // the installed entry's own actions are not carried over
            inMainGroup = line == "[Desktop Entry]";
        }
        if (!inMainGroup || hasKey(line, "Actions") || line == generatedMark) continue;
        if (hasKey(line, "Exec") && exec) line = "Exec=" + *exec;
        text << line << '\n';
    }
    if (!actions.empty()) {
        text << "Actions=";
        for (std::size_t i = 0; i < actions.size(); ++i) text << "start-" << i << ';';
        text << '\n';
    }
    text << generatedMark << '\n';
    for (std::size_t i = 0; i < actions.size(); ++i)
        text << "\n[Desktop Action start-" << i << "]\nName=" << escapedValue(actions[i].first)
             << "\nExec=" << actions[i].second << '\n';
    return text.str();
}

bool LauncherActions::update(const std::vector<std::string>& profileNames) {
    std::error_code error;
    fs::path installed;
    for (const auto& dir : places_.dataDirs) {
        const fs::path candidate = fs::path(dir) / "applications" / entryName;
        if (fs::is_regular_file(candidate, error)) {
            installed = candidate;
            break;
        }
    }
    if (installed.empty() || !desktopEntryExec(places_.program)) return false;

    const fs::path own = fs::path(places_.dataHome) / "applications" / entryName;
    std::string current;
    if (fs::exists(fs::symlink_status(own, error))) {
        if (!fs::is_regular_file(fs::symlink_status(own, error))) return false;
        current = readText(own);
        if (current.find(std::string("\n") + generatedMark + "\n") == std::string::npos) return false;
    }
    const std::string text = entryText(readText(installed), places_.program, profileNames);
    if (text == current) return true;
    return !writeFileAtomically(own, text);
}

}  // namespace qv
