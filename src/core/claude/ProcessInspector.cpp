#include "core/claude/ProcessInspector.h"

#include <algorithm>

#include "core/claude/CommandLine.h"
#include "core/claude/SingletonLock.h"
#include "platform/ProcessTable.h"

namespace qv {

namespace {

constexpr const char* appImageVariable = "APPIMAGE";

}  // namespace

ProcessInspector::ProcessInspector(const ProcessTable& table) : table_(table) {}

ClaudeInstallation ProcessInspector::programAt(const std::string& binaryPath) const {
    return ClaudeInstallation{InstallationKind::executable, binaryPath, binaryPath, table_.reportedFormOf(binaryPath)};
}

std::vector<RunningClaude> ProcessInspector::listRunningClaude(const ClaudeInstallation& installation) const {
    std::vector<RunningClaude> found;
    for (const Pid pid : table_.allPids()) {
        // The program is cheap to read; the arguments only for a fit, the environment last.
        const auto executable = table_.executablePath(pid);
        if (!executable || !installation.mayRunExecutable(*executable)) continue;
        const auto area = table_.arguments(pid);
        if (!area) continue;
        const auto ownsLock = [pid](const std::string& dir) { return SingletonLock::ownerOf(dir) == pid; };
        const ProcessIdentity identity = CommandLine::identify(*area, *executable, ownsLock);
        if (identity.helper) continue;
        // A child of a process of the same program is one of its helpers, perhaps still
        // showing its parent's arguments between its fork and its exec.
        if (const auto parent = table_.parentPid(pid); parent && table_.executablePath(*parent) == executable)
            continue;
        if (installation.kind == InstallationKind::appImage) {
            const auto image = table_.environmentVariable(pid, appImageVariable);
            if (image ? !installation.isThisImage(*image) : !installation.mountFitsImage(*executable)) continue;
        }
        found.push_back({pid, identity.userDataDir});
    }

    // A directory belongs to the copy its lock names, when that copy is listed.
    std::vector<RunningClaude> owners;
    owners.reserve(found.size());
    for (const auto& process : found) {
        if (process.userDataDir) {
            const auto owner = SingletonLock::ownerOf(*process.userDataDir);
            const bool ownedByAnother =
                owner && *owner != process.pid &&
                std::any_of(found.begin(), found.end(), [&](const RunningClaude& p) { return p.pid == *owner; });
            if (ownedByAnother) continue;
        }
        owners.push_back(process);
    }
    return owners;
}

std::optional<Pid> ProcessInspector::pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                                       const ClaudeInstallation& installation) const {
    for (const auto& process : listRunningClaude(installation))
        if (sameUserDataDir(process.userDataDir, userDataDir)) return process.pid;
    return std::nullopt;
}

std::vector<RunningClaude> ProcessInspector::listRunningClaude(const std::string& binaryPath) const {
    return listRunningClaude(programAt(binaryPath));
}

std::optional<std::string> ProcessInspector::chosenWindowSystem(Pid pid) const {
    const auto executable = table_.executablePath(pid);
    const auto area = table_.arguments(pid);
    if (!executable || !area) return std::nullopt;
    return CommandLine::identify(*area, *executable, {}).ozonePlatform;
}

std::optional<Pid> ProcessInspector::pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                                       const std::string& binaryPath) const {
    return pidForUserDataDir(userDataDir, programAt(binaryPath));
}

bool ProcessInspector::sameUserDataDir(const std::optional<std::string>& a,
                                       const std::optional<std::string>& b) {
    // std::optional's == already means this, but the rule is stated here on purpose:
    // an absent directory never equals a present one, not even an empty one.
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

}  // namespace qv
