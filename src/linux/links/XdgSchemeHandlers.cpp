#include "linux/links/XdgSchemeHandlers.h"

#include <QProcess>
#include <QSaveFile>
#include <QStringList>

#include <fstream>
#include <sstream>

namespace qv {

namespace {

constexpr int toolTimeoutMs = 10000;

struct ToolResult {
    bool succeeded = false;
    std::string output;
};

ToolResult runXdgMime(const QStringList& arguments) {
    QProcess process;
    process.setProgram(QStringLiteral("xdg-mime"));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return {succeeded, process.readAllStandardOutput().trimmed().toStdString()};
}

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

}  // namespace

std::optional<std::string> XdgSchemeHandlers::defaultHandler(const std::string& type) {
    const ToolResult result = runXdgMime({"query", "default", QString::fromStdString(type)});
    if (!result.succeeded || result.output.empty()) return std::nullopt;
    // One entry; a list keeps its first.
    return result.output.substr(0, result.output.find(';'));
}

bool XdgSchemeHandlers::setDefaultHandler(const std::string& type, const std::string& desktopEntry) {
    return runXdgMime({"default", QString::fromStdString(desktopEntry), QString::fromStdString(type)}).succeeded;
}

bool XdgSchemeHandlers::clearDefaultHandler(const std::string& type) {
    const std::string path = configHome_ + "/mimeapps.list";
    std::ifstream in(path);
    if (!in) return true;  // no choice of the user's at all
    std::ostringstream kept;
    bool inDefaults = false;
    for (std::string line; std::getline(in, line);) {
        const std::string bare = trimmed(line);
        if (bare.starts_with('[')) inDefaults = bare == "[Default Applications]";
        const auto equals = bare.find('=');
        if (inDefaults && equals != std::string::npos && trimmed(bare.substr(0, equals)) == type) continue;
        kept << line << '\n';
    }
    // Whole or not at all: a reader never sees half a file.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::string text = kept.str();
    out.write(text.data(), static_cast<qint64>(text.size()));
    return out.commit();
}

}  // namespace qv
