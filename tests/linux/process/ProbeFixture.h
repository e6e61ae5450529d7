#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/process/PosixSpawnTaskLauncher.h"
#include "tests/support/TempDir.h"

namespace qv::test {

// Polls until the condition holds or the time is up. Real waits: these tests run real processes.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The process state letter from /proc/<pid>/stat ('Z' for a zombie); absent when the pid is gone.
inline std::optional<char> processState(Pid pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
    return text[close + 2];
}

// Whether the process exists and has not exited (a zombie has).
inline bool isAlive(Pid pid) {
    const auto state = processState(pid);
    return state && *state != 'Z' && *state != 'X';
}

// posix_spawn returns as soon as the child has replaced its image, a moment before the
// kernel has laid out its arguments: wait until /proc shows them, or the child is gone.
inline bool waitForExec(Pid pid) {
    return waitUntil([pid] {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        return cmdline.peek() != std::char_traits<char>::eof() || !isAlive(pid);
    });
}

// What the probe wrote about itself.
struct ProbeReport {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;        // NAME=VALUE in order
    std::map<int, std::string> standardStreams;  // 0, 1, 2 -> link target
    std::string sigBlk;
    std::string sigIgn;
    std::vector<int> openDescriptors;
    long pid = -1;
    long sessionId = -1;
};

inline std::optional<ProbeReport> readReport(const std::string& path) {
    if (!waitUntil([&] { return std::filesystem::exists(path); })) return std::nullopt;
    ProbeReport report;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto value = [&](std::size_t prefix) { return line.substr(prefix); };
        if (line.starts_with("arg "))
            report.arguments.push_back(value(4));
        else if (line.starts_with("env "))
            report.environment.push_back(value(4));
        else if (line.starts_with("fd"))
            report.standardStreams[line[2] - '0'] = value(4);
        else if (line.starts_with("SigBlk:\t"))
            report.sigBlk = value(8);
        else if (line.starts_with("SigIgn:\t"))
            report.sigIgn = value(8);
        else if (line.starts_with("open "))
            report.openDescriptors.push_back(std::stoi(value(5)));
        else if (line.starts_with("pid "))
            report.pid = std::stol(value(4));
        else if (line.starts_with("sid "))
            report.sessionId = std::stol(value(4));
    }
    return report;
}

// Copies of the probe laid out as application bundles under a temporary directory:
//   <tmp>/Claude.app/Contents/MacOS/Claude   the executable under test
//   <tmp>/Other.app/Contents/MacOS/Claude    another executable (same name, other place)
//   <tmp>/Link.app -> <tmp>/Claude.app       a linked bundle path
// Every process started through `launcher` is killed and reaped afterwards.
class ProbeFixture : public ::testing::Test {
protected:
    ProbeFixture() {
        claude = install(temp.str() + "/Claude.app");
        other = install(temp.str() + "/Other.app");
        std::filesystem::create_directory_symlink(temp.path() / "Claude.app", temp.path() / "Link.app");
        linked = temp.str() + "/Link.app/Contents/MacOS/Claude";
    }

    void TearDown() override {
        for (const Pid pid : launcher.children()) ::kill(pid, SIGKILL);  // unreaped, so still ours
        EXPECT_TRUE(waitUntil([&] {
            launcher.reapExited();
            return launcher.children().empty();
        }));
    }

    // Places a copy of the probe at <bundle>/Contents/MacOS/Claude; returns that path.
    std::string install(const std::string& bundle) const {
        const std::filesystem::path executable = bundle + "/Contents/MacOS/Claude";
        std::filesystem::create_directories(executable.parent_path());
        std::filesystem::copy_file(QV_PROCESS_PROBE, executable);
        return executable.string();
    }

    // Starts the executable through the launcher and waits until its exec is complete;
    // the child's pid, or 0 when it did not start.
    Pid start(const std::string& executable, const std::vector<std::string>& arguments = {},
              const std::optional<Environment>& environment = std::nullopt) {
        return start(LaunchPlan{executable, arguments, environment});
    }
    Pid start(const LaunchPlan& plan) {
        if (!launcher.launch(plan)) return 0;
        const Pid pid = launcher.children().back();  // the newest child comes last
        EXPECT_TRUE(waitForExec(pid)) << pid;
        return pid;
    }

    // Starts the probe and returns its report.
    std::optional<ProbeReport> startReporting(std::vector<std::string> arguments = {},
                                              const std::optional<Environment>& environment = std::nullopt) {
        const std::string path = temp.str() + "/report-" + std::to_string(++reports_);
        arguments.push_back("--probe-report=" + path);
        if (start(claude, arguments, environment) == 0) return std::nullopt;
        return readReport(path);
    }

    TempDir temp;
    std::string claude;
    std::string other;
    std::string linked;
    PosixSpawnTaskLauncher launcher;

private:
    int reports_ = 0;
};

}  // namespace qv::test
