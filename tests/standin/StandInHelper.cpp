/*
 * Starts further processes of the running program and is the body of such a process. startHelper
 * spawns the program's own executable with a "--type=" argument, on which main calls runHelper in
 * the child. That loop takes blocked signals one at a time with sigwaitinfo, so they are logged in
 * ordinary code rather than in a handler.
 */
#include "StandInHelper.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "StandInProcessTitle.h"

extern char** environ;

namespace qv::standin {

int runHelper(int argc, char** argv, const std::string& dataDir) {
    const pid_t parent = getppid();
    // Ends with its parent, however the parent ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before prctl took effect sends no death signal; the changed parent pid
    // shows that case.
    if (getppid() != parent) return 0;
    setProcessTitle(argc, argv, chromiumTitle(argc, argv));

    sigset_t watched;
    sigemptyset(&watched);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGQUIT, SIGCONT, SIGALRM}) sigaddset(&watched, signal);
    sigprocmask(SIG_BLOCK, &watched, nullptr);

    // A cap of its own, in case it somehow outlives the parent check.
    const char* max = std::getenv("QV_STANDIN_MAX_SECONDS");
    const long seconds = max ? std::strtol(max, nullptr, 10) : 600;
    // Five seconds past the main process's own cap, so 600 gives 605; zero, a negative number or
    // text without a number also gives 605.
    alarm(static_cast<unsigned>(seconds > 0 ? seconds + 5 : 605));

    for (;;) {
        siginfo_t info{};
        const int signal = sigwaitinfo(&watched, &info);
        if (signal < 0) continue;
        if (signal == SIGALRM) return 0;
        if (info.si_pid != parent) {
            std::ofstream(std::filesystem::path(dataDir) / "helper-signals", std::ios::app)
                << getpid() << ' ' << signal << ' ' << info.si_pid << '\n';
        }
        if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP || signal == SIGQUIT) return 0;
    }
}

int startHelper(const std::string& type, const std::string& dataDirArgument) {
    std::error_code error;
    const std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::vector<std::string> arguments = {path, "--type=" + type};
    if (!dataDirArgument.empty()) arguments.push_back(dataDirArgument);
    arguments.push_back("--lang=en-US");
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, which must not change until the spawn is
    // done.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked mask and ignored signals survive exec, and main blocks several signals and ignores
    // SIGPIPE; the helper starts with neither.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return failed == 0 ? pid : 0;
}

}  // namespace qv::standin
