#include "core/claude/ProcessInspector.h"

#include <algorithm>
#include <unordered_map>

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

ProcessInspector::Snapshot& ProcessInspector::currentPrograms(const ClaudeInstallation& installation) const {
    const std::optional<Pid> lastCreated = table_.lastCreatedPid();
    const bool reusable = lastCreated && snapshot_ && snapshot_->installation == installation;
    // Nothing started since: the same processes, less those that have ended, which the full
    // checks of the installation's processes notice.
    if (reusable && snapshot_->lastCreated == *lastCreated) return *snapshot_;

    // Ids are handed out in turn, so every process started since holds one of those after the
    // last mark, up to the new one (wrapping at the largest id).
    const auto startedSince = [&](Pid pid) {
        const Pid from = snapshot_->lastCreated, to = *lastCreated;
        return from <= to ? pid > from && pid <= to : pid > from || pid <= to;
    };
    Snapshot next{installation, lastCreated.value_or(0), {}, {}};
    const std::vector<Pid> pids = table_.allPids();
    next.processes.reserve(pids.size());
    next.index.reserve(pids.size());
    std::vector<Pid> startedOfTheProgram;
    for (const Pid pid : pids) {
        next.index.emplace(pid, next.processes.size());
        if (reusable && !startedSince(pid)) {
            if (const auto seen = snapshot_->index.find(pid); seen != snapshot_->index.end()) {
                next.processes.push_back(std::move(snapshot_->processes[seen->second]));
                next.processes.back().readNow = false;
                continue;
            }
        }
        Seen fresh{pid, table_.executablePath(pid)};
        if (reusable && fresh.program && installation.mayRunExecutable(*fresh.program)) startedOfTheProgram.push_back(pid);
        next.processes.push_back(std::move(fresh));
    }
    // A known process may have replaced its program since (a launcher that execs Claude): a
    // copy's main process soon starts helpers, and their parent's program is read again.
    for (const Pid pid : startedOfTheProgram) {
        const auto parent = table_.parentPid(pid);
        if (!parent) continue;
        const auto at = next.index.find(*parent);
        if (at == next.index.end() || next.processes[at->second].readNow) continue;
        next.processes[at->second] = Seen{*parent, table_.executablePath(*parent)};
    }
    snapshot_ = std::move(next);
    return *snapshot_;
}

std::vector<RunningClaude> ProcessInspector::listRunningClaude(const ClaudeInstallation& installation) const {
    Snapshot& snapshot = currentPrograms(installation);

    // Each lock is read once per scan, however many processes and candidate values name it.
    std::unordered_map<std::string, std::optional<Pid>> locks;
    const auto lockOwner = [&locks](const std::string& dir) {
        const auto [at, added] = locks.try_emplace(dir);
        if (added) at->second = SingletonLock::ownerOf(dir);
        return at->second;
    };

    std::vector<RunningClaude> found;
    for (Seen& process : snapshot.processes) {
        const Pid pid = process.pid;
        // The program is cheap to read; the arguments only for a fit, the environment last.
        if (process.helper || !process.program || !installation.mayRunExecutable(*process.program)) continue;
        if (!process.readNow) {
            process.program = table_.executablePath(pid);
            if (!process.program || !installation.mayRunExecutable(*process.program)) continue;
        }
        process.readNow = false;
        const std::string& executable = *process.program;
        const auto area = table_.arguments(pid);
        if (!area) continue;
        const auto ownsLock = [pid, &lockOwner](const std::string& dir) { return lockOwner(dir) == pid; };
        const ProcessIdentity identity = CommandLine::identify(*area, executable, ownsLock);
        if (identity.helper) {
            process.helper = true;
            continue;
        }
        // A child of a process of the same program is one of its helpers, perhaps still
        // showing its parent's arguments between its fork and its exec. The parent's program
        // is the scan's.
        if (const auto parent = table_.parentPid(pid)) {
            const auto at = snapshot.index.find(*parent);
            if (at != snapshot.index.end() && snapshot.processes[at->second].program == executable) continue;
        }
        if (installation.kind == InstallationKind::appImage) {
            const auto image = table_.environmentVariable(pid, appImageVariable);
            if (image ? !installation.isThisImage(*image) : !installation.mountFitsImage(executable)) continue;
        }
        found.push_back({pid, identity.userDataDir});
    }

    // A directory belongs to the copy its lock names, when that copy is listed.
    std::vector<RunningClaude> owners;
    owners.reserve(found.size());
    for (const auto& process : found) {
        if (process.userDataDir) {
            const auto owner = lockOwner(*process.userDataDir);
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
