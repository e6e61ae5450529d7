/*
 * Turns starting at login on and off by writing and deleting a single desktop entry. Nothing about
 * its state is kept in memory: status() reads the file anew at each call, so changes by other
 * tools are seen. Failures to write or delete are thrown as LoginItemError with a full sentence,
 * while status() throws none of these and answers notRegistered for a file it cannot read.
 */
#include "linux/system/XdgAutostartLoginItems.h"

#include <cctype>

#include "core/common/KeyFileLine.h"
#include "linux/system/AtomicFile.h"
#include "linux/system/DesktopEntryExec.h"
#include "linux/system/PosixFiles.h"
#include "platform/HomeDirectory.h"

namespace fs = std::filesystem;

namespace qv {

namespace {

// Lowers the first letter so that the message fits inside a sentence: "Permission denied" becomes
// "permission denied". The cast is needed because tolower is undefined for negative values.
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
    // A failed read gives an empty path instead of throwing.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return XdgAutostartLoginItems(fs::path(home.configHome()) / "autostart" / "quillvesper.desktop", executable.string());
}

bool XdgAutostartLoginItems::turnedOff(std::string_view text) {
    bool off = false;
    forEachKeyFileEntry(text, [&off](const std::string& group, const KeyFileLine& entry) {
        // Each entry overwrites the answer, so the walk has to stop at the first line that turns
        // the item off; otherwise a harmless line after Hidden=true would set it back to false.
        off = group == "Desktop Entry" && ((entry.key == "Hidden" && entry.value == "true") ||
                                           (entry.key == "X-GNOME-Autostart-enabled" && entry.value == "false"));
        return !off;
    });
    return off;
}

LoginItemStatus XdgAutostartLoginItems::status() const {
    // Read as any small file: a FIFO or a device put there never blocks or floods the agent.
    const Files::ReadResult text = PosixFiles::read(entry_, 1024 * 1024);
    if (text.status != Files::ReadStatus::read) return LoginItemStatus::notRegistered;
    return turnedOff(text.contents) ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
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
    // Built before the file is touched: if the program's path cannot be written into an entry,
    // this throws and an existing entry stays as it was.
    const std::string text = entryText();
    if (const auto error = writeFileAtomically(entry_, text))
        throw LoginItemError("quillvesper couldn't be added to the login items: “" + entry_.string() +
                             "” couldn't be written (" + describe(error) + ").");
}

void XdgAutostartLoginItems::unregisterItem() {
    std::error_code error;
    // Removing a file that is not there sets no error, so unregistering twice succeeds.
    fs::remove(entry_, error);
    if (error)
        throw LoginItemError("quillvesper couldn't be removed from the login items: “" + entry_.string() +
                             "” couldn't be removed (" + describe(error) + ").");
}

}  // namespace qv
