// Arbitrary texts as an autostart entry, and arbitrary paths as the program an entry starts.
// Besides not crashing: an entry is turned off by Hidden=true in its [Desktop Entry] group and
// by nothing in another group; a path that an Exec key can name reads back from the key as
// exactly that path, and the written entry holds that one Exec line and no other.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzCheck.h"
#include "linux/system/DesktopEntryExec.h"
#include "linux/system/KeyFileLine.h"
#include "linux/system/XdgAutostartLoginItems.h"

namespace {

// The program an Exec value of one quoted word names, undoing the key's string escapes and then
// the quoting, as a desktop would; nothing when the value is not one quoted word.
std::optional<std::string> programOf(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        const char c = value[i];
        unescaped += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') return std::nullopt;
    std::string program;
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (c == '"' || c == '`' || c == '$') return std::nullopt;  // must have been escaped
        if (c == '\\') {
            c = unescaped[++i];
            if (i + 1 == unescaped.size() || (c != '"' && c != '`' && c != '$' && c != '\\')) return std::nullopt;
        }
        program += c;
    }
    return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qv::XdgAutostartLoginItems;
    FuzzedDataProvider input(data, size);
    const std::string program = input.ConsumeRandomLengthString(256);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const bool off = XdgAutostartLoginItems::turnedOff(text);
    QV_FUZZ_CHECK(XdgAutostartLoginItems::turnedOff(text + "\n[Desktop Entry]\nHidden=true\n"));
    QV_FUZZ_CHECK(XdgAutostartLoginItems::turnedOff(text + "\n[Other]\nHidden=true\nX-GNOME-Autostart-enabled=false\n") == off);
    if (text.find("Hidden") == std::string::npos && text.find("X-GNOME-Autostart-enabled") == std::string::npos)
        QV_FUZZ_CHECK(!off);

    const auto exec = qv::desktopEntryExec(program);
    if (!exec) return 0;
    QV_FUZZ_CHECK(programOf(*exec) == program);
    for (const char c : *exec) QV_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '%');
    const std::string entry = XdgAutostartLoginItems("/nowhere/quillvesper.desktop", program).entryText();
    int execLines = 0;
    for (const auto& line : qv::fuzz::lines(entry)) {
        const auto read = qv::readKeyFileLine(line);
        if (read.kind != qv::KeyFileLine::Kind::entry || read.key != "Exec") continue;
        ++execLines;
        QV_FUZZ_CHECK(line == "Exec=" + *exec);
    }
    QV_FUZZ_CHECK(execLines == 1);
    QV_FUZZ_CHECK(!XdgAutostartLoginItems::turnedOff(entry));
    return 0;
}
