#include "linux/system/XdgAutostartLoginItems.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "linux/system/AtomicFile.h"
#include "linux/system/DesktopEntryExec.h"
#include "platform/HomeDirectory.h"

namespace fs = std::filesystem;

namespace qv {

namespace {

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// Whether the [Desktop Entry] group of the text turns the entry off.
bool turnedOff(const std::string& text) {
    std::istringstream lines(text);
    bool inMainGroup = false;
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
}

std::string describe(const std::error_code& error) {
    std::string text = error.message();
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(fs::path entry, std::string program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

XdgAutostartLoginItems XdgAutostartLoginItems::forCurrentUser(const HomeDirectory& home) {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return XdgAutostartLoginItems(fs::path(home.configHome()) / "autostart" / "quillvesper.desktop", executable.string());
}

LoginItemStatus XdgAutostartLoginItems::status() const {
    std::error_code error;
    if (!fs::is_regular_file(entry_, error)) return LoginItemStatus::notRegistered;
    std::ifstream in(entry_, std::ios::binary);
    if (!in) return LoginItemStatus::notRegistered;
    std::stringstream text;
    text << in.rdbuf();
    return turnedOff(text.str()) ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
}

std::string XdgAutostartLoginItems::entryText() const {
    const auto exec = desktopEntryExec(program_);
    if (!exec)
        throw LoginItemError("quillvesper can't start at login from its current location, because the path “" +
                             program_ + "” can't be written into a login item.");
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=quillvesper\n"
           "Comment=Runs several Claude Desktop profiles side by side\n"
           "Exec=" + *exec + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void XdgAutostartLoginItems::registerItem() {
    const std::string text = entryText();
    if (const auto error = writeFileAtomically(entry_, text))
        throw LoginItemError("quillvesper couldn't be added to the login items: “" + entry_.string() +
                             "” couldn't be written (" + describe(error) + ").");
}

void XdgAutostartLoginItems::unregisterItem() {
    std::error_code error;
    fs::remove(entry_, error);
    if (error)
        throw LoginItemError("quillvesper couldn't be removed from the login items: “" + entry_.string() +
                             "” couldn't be removed (" + describe(error) + ").");
}

}  // namespace qv
