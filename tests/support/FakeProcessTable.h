/*
 * Plays the system's process table from a plain vector that the test fills and edits between
 * calls. Queries about one pid share a linear search and answer nullopt when the pid is not there,
 * while listings and range probes walk the vector in its own order. The counters are mutable
 * because the queries are const, and they also count calls that find nothing, so a test can check
 * how much a scan asked for.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ProcessTable.h"

namespace qv::test {

struct FakeProcess {
    Pid pid = 0;
    std::string executablePath;
    std::vector<std::string> arguments;  // argument 0 first
    // False makes arguments() answer nullopt while the path, parent and environment stay readable.
    bool argumentsReadable = true;
    std::map<std::string, std::string> environment;
    Pid parent = 1;
};

class FakeProcessTable : public ProcessTable {
public:
    std::vector<Pid> allPids() const override {
        ++listings;
        std::vector<Pid> pids;
        for (const auto& process : processes) pids.push_back(process.pid);
        return pids;
    }
    std::optional<std::string> executablePath(Pid pid) const override {
        ++executableReads;
        if (const auto* process = find(pid)) return process->executablePath;
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> arguments(Pid pid) const override {
        ++argumentReads;
        const auto* process = find(pid);
        if (!process || !process->argumentsReadable) return std::nullopt;
        return process->arguments;
    }
    std::optional<Pid> parentPid(Pid pid) const override {
        if (const auto* process = find(pid)) return process->parent;
        return std::nullopt;
    }
    std::optional<std::string> environmentVariable(Pid pid, const std::string& name) const override {
        ++environmentReads;
        const auto* process = find(pid);
        if (!process) return std::nullopt;
        const auto it = process->environment.find(name);
        if (it == process->environment.end()) return std::nullopt;
        return it->second;
    }
    // A path without an entry in `reportedForms` is its own reported form.
    std::string reportedFormOf(const std::string& path) const override {
        auto it = reportedForms.find(path);
        return it == reportedForms.end() ? path : it->second;
    }

    std::optional<Pid> lastCreatedPid() const override { return lastCreated; }
    std::optional<std::uint64_t> idsHandedOut() const override { return handedOut; }
    Pid largestPid() const override { return largest; }
    std::vector<Pid> processesAmong(Pid after, Pid upTo) const override {
        ++probes;
        std::vector<Pid> among;
        for (const auto& process : processes) {
            const Pid pid = process.pid;
            // The range leaves out `after` and takes in `upTo`. When `after` is the larger, it
            // wraps round: after 32000 up to 100 takes 32001 and 50, but not 200. Equal ends give
            // an empty range.
            if (after <= upTo ? pid > after && pid <= upTo : pid > after || pid <= upTo) among.push_back(pid);
        }
        return among;
    }
    // Walks the table rather than the argument, so the result follows the order of `processes`,
    // and pids that are not in the table drop out.
    std::vector<Pid> inKernelOrder(std::vector<Pid> pids) const override {
        std::vector<Pid> ordered;
        for (const auto& process : processes)
            if (std::find(pids.begin(), pids.end(), process.pid) != pids.end()) ordered.push_back(process.pid);
        return ordered;
    }
    std::optional<std::string> hostName() const override { return host; }

    void add(Pid pid, std::string executable, std::vector<std::string> extraArguments = {}) {
        // Argument 0 is a copy of the path, so it has to be taken before the path is moved into
        // the record below.
        std::vector<std::string> arguments{executable};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        processes.push_back({pid, std::move(executable), std::move(arguments), true, {}});
    }
    void remove(Pid pid) { std::erase_if(processes, [pid](const FakeProcess& p) { return p.pid == pid; }); }

    std::vector<FakeProcess> processes;  // in kernel order
    std::map<std::string, std::string> reportedForms;
    // Absent: the table cannot tell which ids it handed out (every scan lists and reads all).
    std::optional<Pid> lastCreated;
    // Absent: whether ids went all the way round between two marks is not told.
    std::optional<std::uint64_t> handedOut;
    Pid largest = 32767;
    // Absent: a lock of any host is taken.
    std::optional<std::string> host;
    mutable int listings = 0;
    mutable int executableReads = 0;
    mutable int argumentReads = 0;
    mutable int environmentReads = 0;
    mutable int probes = 0;  // processesAmong calls

private:
    // Stops at the first match, so pids should be unique in `processes`. The pointer is good only
    // until the vector next changes.
    const FakeProcess* find(Pid pid) const {
        for (const auto& process : processes)
            if (process.pid == pid) return &process;
        return nullptr;
    }
};

}  // namespace qv::test
