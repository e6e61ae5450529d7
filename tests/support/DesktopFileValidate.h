/*
 * Runs the desktop-file-validate tool on a file and folds its output and exit code into one
 * string.
 */
#pragma once

#include <QProcess>
#include <QString>

#include <filesystem>
#include <string>

namespace qv::test {

// What desktop-file-validate says against a desktop entry; empty when it is valid.
inline std::string desktopFileComplaints(const std::filesystem::path& entry) {
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {QString::fromStdString(entry.string())});
    // Also returned when the tool could not be started.
    if (!validate.waitForFinished(20000)) return "desktop-file-validate did not finish";
    const std::string output = validate.readAll().toStdString();
    // Output counts even on exit code 0, so a mere warning yields its text plus "(exit 0)".
    return validate.exitCode() == 0 && output.empty() ? ""
                                                      : output + "(exit " + std::to_string(validate.exitCode()) + ")";
}

}  // namespace qv::test
