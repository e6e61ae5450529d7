#include "core/claude/ProcessInspector.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/claude/CommandLine.h"
#include "platform/ProcessTable.h"

namespace qv {

namespace {

constexpr const char* appImageVariable = "APPIMAGE";
// The count of ids handed out is read just after the mark, so it may take in a few more ids
// than the mark does.
constexpr std::int64_t countAfterMark = 256;
// Processes taken in without a listing, beyond which the table is listed again, so that the
// entries of helpers that have ended do not pile up.
constexpr std::size_t mostTakenIn = 4096;

// How many ids lie after `after` up to `upTo`, going round after the table's largest.
std::int64_t idsBetween(Pid after, Pid upTo, const ProcessTable& table) {
    if (after <= upTo) return std::int64_t{upTo} - after;
    return (std::int64_t{table.largestPid()} - after) + upTo;
}

bool handedOutBetween(Pid pid, Pid after, Pid upTo) {
    return after <= upTo ? pid > after && pid <= upTo : pid > after || pid <= upTo;
}

bool contains(const std::vector<Pid>& pids, Pid pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

}  // namespace

ProcessInspector::ProcessInspector(const ProcessTable& table, Files& files, EntryWatch* lockWatch)
    : table_(table), files_(files), locks_(files, lockWatch) {}

ClaudeInstallation ProcessInspector::programAt(const std::string& binaryPath) const {
    return ClaudeInstallation{InstallationKind::executable, binaryPath, binaryPath, table_.reportedFormOf(binaryPath)};
}

std::optional<ProcessInspector::Mark> ProcessInspector::currentMark() const {
    const auto lastCreated = table_.lastCreatedPid();
    if (!lastCreated) return std::nullopt;
    return Mark{*lastCreated, table_.idsHandedOut()};
}

ProcessInspector::Snapshot& ProcessInspector::currentPrograms(const ClaudeInstallation& installation,
                                                              Scan scan) {
    const std::optional<Mark> now = currentMark();
    const bool comparable =
        scan == Scan::sinceLast && now && snapshot_ && snapshot_->mark && snapshot_->installation == installation;
    if (comparable) {
        Snapshot& last = *snapshot_;
        const Mark before = *last.mark;
        const std::int64_t ids = idsBetween(before.lastCreated, now->lastCreated, table_);
        const bool wentRound =
            before.handedOut && now->handedOut &&
            static_cast<std::int64_t>(*now->handedOut - *before.handedOut) > ids + countAfterMark;
        if (!wentRound) {
            ++last.scan;
            last.mark = now;
            // Nothing started since: the same processes, less those that have ended, which the
            // checks of the possible copies notice.
            if (ids == 0) return last;
            // The processes among the ids handed out cost what they cost, however many ids went
            // out; but where they are most of all ids, a listing costs no more and reads what
            // it knows no more than they would.
            if (ids <= table_.largestPid() / 2 && last.probed < mostTakenIn) {
                probe(last, before.lastCreated, now->lastCreated);
                return last;
            }
            snapshot_ = listed(installation, now, &last, before.lastCreated);
            return *snapshot_;
        }
    }
    snapshot_ = listed(installation, now, nullptr, std::nullopt);
    return *snapshot_;
}

ProcessInspector::Snapshot ProcessInspector::listed(const ClaudeInstallation& installation,
                                                    const std::optional<Mark>& now, Snapshot* last,
                                                    std::optional<Pid> since) const {
    Snapshot next{installation, now, {}, {}, 0, last ? last->scan : 1};
    const std::vector<Pid> pids = table_.allPids();
    next.processes.reserve(pids.size());
    std::vector<Pid> startedOfTheProgram;
    for (const Pid pid : pids) {
        // Ids are handed out in turn, so a process whose id lies outside those handed out since
        // is the one it was.
        if (last && !handedOutBetween(pid, *since, now->lastCreated)) {
            if (const auto seen = last->processes.find(pid); seen != last->processes.end()) {
                const KnownProcess& kept = next.processes.emplace(pid, std::move(seen->second)).first->second;
                if (!kept.helper && kept.program && installation.mayRunExecutable(*kept.program))
                    next.mayBeCopies.push_back(pid);
                continue;
            }
        }
        KnownProcess fresh{table_.executablePath(pid), next.scan};
        if (fresh.program && installation.mayRunExecutable(*fresh.program)) {
            next.mayBeCopies.push_back(pid);
            if (last) startedOfTheProgram.push_back(pid);
        }
        next.processes.emplace(pid, std::move(fresh));
    }
    if (readParentsAnew(next, startedOfTheProgram)) putInKernelOrder(next);
    return next;
}

void ProcessInspector::probe(Snapshot& snapshot, Pid after, Pid upTo) const {
    std::vector<Pid> startedOfTheProgram;
    for (const Pid pid : table_.processesAmong(after, upTo))
        if (readAnew(snapshot, pid)) startedOfTheProgram.push_back(pid);
    readParentsAnew(snapshot, startedOfTheProgram);
    if (!startedOfTheProgram.empty()) putInKernelOrder(snapshot);
}

bool ProcessInspector::readAnew(Snapshot& snapshot, Pid pid) const {
    KnownProcess fresh{table_.executablePath(pid), snapshot.scan};
    const bool fits = fresh.program && snapshot.installation.mayRunExecutable(*fresh.program);
    std::erase(snapshot.mayBeCopies, pid);
    // Only the program's processes are kept: any other is read again when it matters.
    if (!fits) {
        snapshot.processes.erase(pid);
        return false;
    }
    snapshot.processes.insert_or_assign(pid, std::move(fresh));
    snapshot.mayBeCopies.push_back(pid);
    ++snapshot.probed;
    return true;
}

bool ProcessInspector::readParentsAnew(Snapshot& snapshot, const std::vector<Pid>& started) const {
    bool added = false;
    for (const Pid pid : started) {
        const auto parent = table_.parentPid(pid);
        if (!parent || *parent <= 1) continue;
        const auto at = snapshot.processes.find(*parent);
        if (at != snapshot.processes.end() && at->second.readIn == snapshot.scan) continue;
        added = readAnew(snapshot, *parent) || added;
    }
    return added;
}

void ProcessInspector::putInKernelOrder(Snapshot& snapshot) const {
    snapshot.mayBeCopies = table_.inKernelOrder(std::move(snapshot.mayBeCopies));
}

std::vector<RunningClaude> ProcessInspector::listRunningClaude(const ClaudeInstallation& installation, Scan scan,
                                                               const std::vector<std::string_view>& dataDirs) {
    Snapshot& snapshot = currentPrograms(installation, scan);
    locks_.beginLook(table_.hostName());
    readLockNamed(snapshot, dataDirs);
    return withoutHandedOver(classifyPossibleCopies(snapshot), locks_);
}

void ProcessInspector::readLockNamed(Snapshot& snapshot, const std::vector<std::string_view>& dataDirs) {
    // A copy's lock names it, even one that nothing else found.
    bool added = false;
    for (const std::string_view dir : dataDirs) {
        const auto owner = locks_.ownerOf(dir);
        if (!owner || contains(snapshot.mayBeCopies, *owner)) continue;
        const auto known = snapshot.processes.find(*owner);
        if (known != snapshot.processes.end() && (known->second.helper || known->second.readIn == snapshot.scan))
            continue;
        added = readAnew(snapshot, *owner) || added;
    }
    if (added) putInKernelOrder(snapshot);
}

std::vector<RunningClaude> ProcessInspector::classifyPossibleCopies(Snapshot& snapshot) {
    std::vector<RunningClaude> found;
    std::vector<Pid> stillPossible;
    stillPossible.reserve(snapshot.mayBeCopies.size());
    for (const Pid pid : snapshot.mayBeCopies) {
        const Classified verdict = classify(snapshot, pid);
        // Those that turn out to run another program now, or to be helpers, are no longer kept.
        if (verdict.kind == Classified::gone) continue;
        stillPossible.push_back(pid);
        if (verdict.kind == Classified::copy) found.push_back({pid, verdict.userDataDir});
    }
    snapshot.mayBeCopies = std::move(stillPossible);
    return found;
}

ProcessInspector::Classified ProcessInspector::classify(Snapshot& snapshot, Pid pid) {
    const auto at = snapshot.processes.find(pid);
    if (at == snapshot.processes.end()) return {Classified::gone};
    KnownProcess& process = at->second;
    // The program is cheap to read; the arguments only for a fit, the environment last.
    if (process.readIn != snapshot.scan) {
        process.program = table_.executablePath(pid);
        process.readIn = snapshot.scan;
    }
    if (!process.program || !snapshot.installation.mayRunExecutable(*process.program)) return {Classified::gone};
    const std::string& executable = *process.program;
    const auto area = table_.arguments(pid);
    if (!area) return {Classified::possible};
    const auto ownsLock = [pid, this](const std::string& dir) { return locks_.ownerOf(dir) == pid; };
    const ProcessIdentity identity = CommandLine::identify(*area, executable, ownsLock, files_);
    if (identity.helper) {
        process.helper = true;
        return {Classified::gone};
    }
    if (!process.listed && forkedFromTheProgram(snapshot, pid, executable)) return {Classified::possible};
    if (!fromThisImage(snapshot.installation, pid, executable)) return {Classified::possible};
    process.listed = true;
    return {Classified::copy, identity.userDataDir};
}

bool ProcessInspector::forkedFromTheProgram(const Snapshot& snapshot, Pid pid, const std::string& executable) const {
    // A child of a process of the same program is one of its helpers, perhaps still showing
    // its parent's arguments between its fork and its exec. The parent's program is the scan's.
    const auto parent = table_.parentPid(pid);
    if (!parent) return false;
    const auto of = snapshot.processes.find(*parent);
    return of != snapshot.processes.end() && of->second.program == executable;
}

bool ProcessInspector::fromThisImage(const ClaudeInstallation& installation, Pid pid,
                                     const std::string& executable) const {
    if (installation.kind != InstallationKind::appImage) return true;
    const auto image = table_.environmentVariable(pid, appImageVariable);
    return image ? installation.isThisImage(*image, files_) : installation.mountFitsImage(executable);
}

std::vector<RunningClaude> ProcessInspector::withoutHandedOver(std::vector<RunningClaude> found, KnownLocks& locks) {
    // A directory belongs to the copy its lock names, when that copy is listed.
    const auto isListed = [&found](Pid pid) {
        return std::any_of(found.begin(), found.end(), [pid](const RunningClaude& p) { return p.pid == pid; });
    };
    std::vector<RunningClaude> owners;
    owners.reserve(found.size());
    for (const auto& process : found) {
        if (process.userDataDir) {
            const auto owner = locks.ownerOf(*process.userDataDir);
            if (owner && *owner != process.pid && isListed(*owner)) continue;
        }
        owners.push_back(process);
    }
    return owners;
}

std::optional<Pid> ProcessInspector::pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                                       const ClaudeInstallation& installation) {
    std::vector<std::string_view> locked;
    if (userDataDir) locked.push_back(*userDataDir);
    for (const auto& process : listRunningClaude(installation, Scan::sinceLast, locked))
        if (sameUserDataDir(process.userDataDir, userDataDir)) return process.pid;
    return std::nullopt;
}

std::vector<RunningClaude> ProcessInspector::listRunningClaude(const std::string& binaryPath) {
    return listRunningClaude(programAt(binaryPath));
}

std::optional<std::string> ProcessInspector::chosenWindowSystem(Pid pid) const {
    const auto executable = table_.executablePath(pid);
    const auto area = table_.arguments(pid);
    if (!executable || !area) return std::nullopt;
    return CommandLine::identify(*area, *executable, {}, files_).ozonePlatform;
}

std::optional<Pid> ProcessInspector::pidForUserDataDir(const std::optional<std::string>& userDataDir,
                                                       const std::string& binaryPath) {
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
