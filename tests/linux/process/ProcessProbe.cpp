// A tiny program the process tests start for real. It reports what it received and
// what it runs with, then waits to be signalled. It never outlives the test:
// it dies with its parent and gives up on its own after a minute.
//
//   --probe-report=<file>  write the report to <file> (atomically, via <file>.tmp)
//   --probe-exit=<code>    exit with <code> right after reporting
// Every other argument is ignored.
//
// Report lines: "arg <argument>", "env <NAME=VALUE>", "fd0 <target>", "fd1 <target>",
// "fd2 <target>", "SigBlk:\t<mask>", "SigIgn:\t<mask>", "open <fd>", "pid <pid>", "sid <session id>".
#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

std::string linkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string("(none)") : std::string(buffer, static_cast<std::size_t>(length));
}

std::vector<std::string> statusLines() {
    std::vector<std::string> lines;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) lines.push_back(line);
    return lines;
}

std::vector<int> openDescriptors() {
    std::vector<int> fds;
    DIR* directory = ::opendir("/proc/self/fd");
    if (!directory) return fds;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(directory)) fds.push_back(fd);
    }
    ::closedir(directory);
    return fds;
}

}  // namespace

int main(int argc, char** argv) {
    // Die with the test; if it is already gone, the orphan is adopted by init: give up.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 1;
    ::alarm(60);
    // Before anything else that opens files, so the list shows what the parent handed over.
    const auto status = statusLines();
    const auto fds = openDescriptors();

    std::string reportPath;
    std::optional<int> exitCode;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--probe-report=")) reportPath = argument.substr(15);
        if (argument.starts_with("--probe-exit=")) exitCode = std::atoi(argv[i] + 13);
    }

    if (!reportPath.empty()) {
        const std::string temporary = reportPath + ".tmp";
        {
            std::ofstream report(temporary);
            for (int i = 0; i < argc; ++i) report << "arg " << argv[i] << '\n';
            for (char** entry = environ; *entry; ++entry) report << "env " << *entry << '\n';
            for (int fd = 0; fd <= 2; ++fd)
                report << "fd" << fd << ' ' << linkTarget("/proc/self/fd/" + std::to_string(fd)) << '\n';
            for (const auto& line : status) report << line << '\n';
            for (int fd : fds) report << "open " << fd << '\n';
            report << "pid " << ::getpid() << '\n';
            report << "sid " << ::getsid(0) << '\n';
        }
        std::rename(temporary.c_str(), reportPath.c_str());
    }

    if (exitCode) return *exitCode;
    for (;;) ::pause();
}
