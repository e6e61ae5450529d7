#pragma once

// What the benchmarks over a real process table share: the bare scan that is their floor, a
// table filled beyond a wanted size, Claude Desktop stand-ins with 20 profiles, and a reporter
// that keeps the medians.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/claude/ClaudeControl.h"
#include "core/live/LiveState.h"
#include "core/profiles/ProfileStore.h"
#include "linux/process/PosixSpawnTaskLauncher.h"
#include "linux/process/ProcFsProcessTable.h"
#include "linux/system/InotifyEntryWatch.h"
#include "linux/system/InotifyFolderWatch.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/FakeUserDefaults.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/SystemFiles.h"
#include "tests/support/VirtualMainQueue.h"

namespace qv::bench {

inline constexpr std::string_view idleFlag = "--bench-idle";
inline constexpr int profileCount = 20;
inline constexpr int runningProfiles = 5;

// An idle child: waits for its end, which comes at the latest with its parent's.
[[noreturn]] inline void idleUntilParentEnds(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    for (;;) ::pause();
}

// The stand-ins are copies of the benchmark program itself; as one, it only idles, with
// Chromium's habits: its argument area rewritten into one string joined by spaces (argument 0
// is the program itself, so joining in place gives Chromium's form), and a main process keeps
// <data dir>/SingletonLock naming itself.
inline void idleIfStandIn(int argc, char** argv) {
    bool standIn = false, helper = false;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        standIn = standIn || argument == idleFlag;
        helper = helper || argument.starts_with("--type=");
        if (argument.starts_with("--user-data-dir=")) dataDir = argument.substr(16);
    }
    if (!standIn) return;
    if (!helper && !dataDir.empty()) {
        // Chromium's form: this host's name, then the pid.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        const std::string target = std::string(host) + "-" + std::to_string(::getpid());
        // A lock that cannot be made leaves the copy unconfirmed, as for a real copy.
        [[maybe_unused]] const int made = ::symlink(target.c_str(), (dataDir + "/SingletonLock").c_str());
    }
    for (int i = 0; i + 1 < argc; ++i) argv[i][std::strlen(argv[i])] = ' ';
    idleUntilParentEnds(::getppid());
}

// Hands out `count` ids to processes that end at once, as the machine does between two looks.
inline void spendIds(int count) {
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        if (child > 0) ::waitpid(child, nullptr, 0);
    }
}

inline std::size_t processCount() { return ProcFsProcessTable().allPids().size(); }

// The floor: the least any scan of the process table by executable can do.
inline std::size_t scanFloor() {
    std::size_t readable = 0;
    DIR* directory = ::opendir("/proc");
    if (!directory) return 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        char link[sizeof entry->d_name + 16];
        std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
        char target[4096];
        if (::readlink(link, target, sizeof target) > 0) ++readable;
    }
    ::closedir(directory);
    return readable;
}

class CountingDelegate : public LiveStateDelegate {
public:
    void liveStateDidChange(const std::vector<ProfileInfo>& infos) override {
        profiles = infos.size();
        running = 0;
        for (const auto& info : infos) running += info.running ? 1 : 0;
    }
    void liveStateFoundCollisions(const std::vector<DirCollision>&) override { collisions = true; }

    std::size_t profiles = 0;
    std::size_t running = 0;
    bool collisions = false;
};

// Everything the benchmarks run over, and the processes that fill the table.
class ProcessTableFixture {
public:
    explicit ProcessTableFixture(std::size_t wantedProcesses) {
        namespace fs = std::filesystem;
        const fs::path bundle = root_ / "Claude.app";
        fs::create_directories(bundle / "Contents/MacOS");
        fs::copy_file("/proc/self/exe", bundle / "Contents/MacOS/Claude");
        fs::create_directories(root_ / "home");
        defaults.set("ClaudeAppPath", bundle.string());

        std::vector<ResolvedProfile> profiles;
        for (int i = 1; i <= profileCount; ++i) profiles.push_back(store.create(profileName(i), std::nullopt, std::nullopt));

        const std::string binary = claude.binaryPath();
        const std::vector<std::string> idle{std::string(idleFlag)};
        launcher.launch({binary, idle});  // the default profile
        for (int i = 0; i < runningProfiles; ++i) fs::create_directories(profiles[i].appDir);
        for (int i = 0; i < runningProfiles; ++i)
            launcher.launch({binary, {std::string(idleFlag), "--user-data-dir=" + profiles[i].appDir}});
        // Each running copy's helpers, the same program marked "--type=", as many as a
        // Chromium copy has at rest.
        for (int i = 0; i < runningProfiles; ++i)
            for (const char* type : {"--type=zygote", "--type=gpu-process", "--type=utility", "--type=renderer"})
                launcher.launch({binary,
                                {std::string(idleFlag), type, "--user-data-dir=" + profiles[i].appDir,
                                 "--lang=en-US", "--enable-crash-reporter", "--shared-files=v8_context_snapshot_data:100"}});

        const pid_t self = ::getpid();
        for (std::size_t count = processCount(); count < wantedProcesses; ++count) {
            const pid_t child = ::fork();
            if (child == 0) idleUntilParentEnds(self);
            if (child < 0) break;
            fillers_.push_back(child);
        }
    }

    ~ProcessTableFixture() {
        for (const pid_t pid : fillers_) ::kill(pid, SIGKILL);
        for (const pid_t pid : fillers_) ::waitpid(pid, nullptr, 0);
        for (const Pid pid : launcher.children()) ::kill(pid, SIGKILL);
        while (!launcher.children().empty()) launcher.reapExited();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    static std::string profileName(int i) {
        char name[24];
        std::snprintf(name, sizeof name, "profile-%02d", i);
        return name;
    }
    // Adds or removes profile files until there are `count` profiles, the built-in one included.
    void setProfileCount(int count) {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(store.root()))
            files += entry.path().extension() == ".json" ? 1 : 0;
        for (; files + 1 < count; ++files) store.create(profileName(files + 1), std::nullopt, std::nullopt);
        for (; files + 1 > count && files > 0; --files) store.deleteProfile(profileName(files));
    }

    ProcessTableFixture(const ProcessTableFixture&) = delete;
    ProcessTableFixture& operator=(const ProcessTableFixture&) = delete;

    static std::filesystem::path makeRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
        return pattern;
    }

    std::filesystem::path root_ = makeRoot();
    test::FakeHomeDirectory home{(root_ / "home").string()};
    test::FakeUserDefaults defaults;
    ProcFsProcessTable processes;
    PosixSpawnTaskLauncher launcher;
    test::FakeWorkspace workspace;
    test::FakeAccessibility accessibility;
    test::VirtualMainQueue mainQueue;
    test::FakeOpenPanel openPanel;
    test::FakeAlertPresenter alerts;
    test::FakeApplication application;
    // As the agent keeps its profiles: read again only when the folder changed.
    InotifyFolderWatch profileWatch;
    ProfileStore store{home, test::systemFiles(), &profileWatch};
    // As the agent follows the data directories' locks.
    InotifyEntryWatch lockWatch;
    ClaudeControl claude{ClaudeControlPorts{defaults, home, processes, launcher, workspace, accessibility,
                                            mainQueue, openPanel, alerts, application, test::systemFiles()},
                         {nullptr, &lockWatch}};
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    LiveState live{workspace, store, claude};

private:
    std::vector<pid_t> fillers_;
};

// Keeps the median of each benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // in the benchmarks' time unit
};

// Registers a benchmark that repeats its body, reported in microseconds as aggregates of nine
// repetitions (the median is the figure that counts).
template <typename Body>
void registerRepeated(const char* name, Body body) {
    benchmark::RegisterBenchmark(name,
                                 [body](benchmark::State& state) mutable {
                                     for (auto _ : state) body();
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}

// The bare scan that every process-table benchmark is measured against.
inline void registerScanFloor() {
    registerRepeated("floor", [] { benchmark::DoNotOptimize(scanFloor()); });
}

// Takes "--processes=N" out of the arguments (1,000 when absent) and hands the rest, with
// interleaved repetitions, to Google Benchmark.
inline std::size_t initializeBenchmarks(int argc, char** argv) {
    std::size_t wanted = 1000;
    // Interleaved repetitions, so a burst of load elsewhere on the machine hits every benchmark alike.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> rest;
    rest = {argv[0], interleave};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--processes="))
            std::from_chars(argument.data() + 12, argument.data() + argument.size(), wanted);
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return wanted;
}

}  // namespace qv::bench
