#include "linux/process/PosixSpawnTaskLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "linux/process/ErrorTail.h"
#include "linux/process/Pidfd.h"
#include "linux/process/ProcessLog.h"
#include "linux/system/PrivateFolders.h"

namespace qv {

// The read end of the pipe a started process has as its standard error. Read as it fills,
// keeping the tail, until every writer has closed it: the process, and what it started.
struct PosixSpawnTaskLauncher::ErrorPipe {
    int fd = -1;
    ErrorTail tail;
    std::unique_ptr<QSocketNotifier> notifier;

    ~ErrorPipe() {
        if (notifier) notifier->setEnabled(false);
        if (fd >= 0) ::close(fd);
    }
    // Reads what is there without blocking; false once every writer has closed it.
    bool drain() {
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0) {
                tail.append(std::string_view(buffer, static_cast<std::size_t>(count)));
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
};

struct PosixSpawnTaskLauncher::Child {
    Pid pid = 0;
    int pidfd = -1;  // -1 without pidfd support: then reaped by pid
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<ErrorPipe> errors;
    Ended ended;
};

namespace {

// The kernel takes each argument and variable as text ending at its first NUL, so anything after
// one would be cut off without notice.
bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool representable(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::optional<Environment>& environment) {
    if (executable.empty() || holdsNul(executable)) return false;
    if (std::ranges::any_of(arguments, holdsNul)) return false;
    if (!environment) return true;
    return std::ranges::none_of(*environment, [](const auto& variable) {
        const auto& [name, value] = variable;
        // A name with an equals sign would be split elsewhere by the program: the name A=B with
        // the value C becomes "A=B=C", read as A with the value B=C.
        return name.empty() || name.find('=') != std::string::npos || holdsNul(name) || holdsNul(value);
    });
}

// posix_spawn's attributes and file actions, destroyed with the object. The child's standard
// error is `errorFd`.
class SpawnSetup {
public:
    explicit SpawnSetup(int errorFd) {
        ok_ = ::posix_spawnattr_init(&attributes_) == 0;
        if (!ok_) return;
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        if (!ok_) {
            ::posix_spawnattr_destroy(&attributes_);
            return;
        }
        sigset_t all;
        sigset_t none;
        ::sigfillset(&all);
        ::sigemptyset(&none);
        // A session of its own: a copy must outlive the agent, even a Ctrl-C in the agent's terminal.
        const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID;
        ok_ = ::posix_spawnattr_setflags(&attributes_, flags) == 0 &&
              ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
              ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
              ::posix_spawn_file_actions_adddup2(&actions_, errorFd, STDERR_FILENO) == 0 &&
              // Descriptors the agent opened without close-on-exec stay with the agent.
              ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
        initialised_ = true;
    }
    ~SpawnSetup() {
        if (!initialised_) return;
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok() const { return ok_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
    bool initialised_ = false;
};

// Makes each missing component of the path, only the user's; what exists is left as it is. A
// folder that cannot be made is said and passed over: the program may still start without it.
void createPrivateFolder(const std::string& path) {
    if (const std::error_code error = PrivateFolders::create(path))
        qCWarning(processLog, "cannot create the folder %s: %s", path.c_str(), error.message().c_str());
}

// How a reaped child ended; nothing is known of one reaped elsewhere.
ProcessEnd endOf(const siginfo_t& info, std::vector<std::string> lastErrorLines) {
    ProcessEnd end;
    if (info.si_code == CLD_EXITED) {
        end.exitStatus = info.si_status;
    } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        end.signal = info.si_status;
        if (const char* abbreviation = ::sigabbrev_np(info.si_status)) end.signalName = std::string("SIG") + abbreviation;
    }
    end.lastErrorLines = std::move(lastErrorLines);
    return end;
}

// Stops a notifier; one that is calling its own slot is deleted once it has returned.
void stopNotifier(std::unique_ptr<QSocketNotifier>& notifier, bool fromItsNotifier) {
    if (!notifier) return;
    // Unregister before the descriptor closes, so the dispatcher never polls a stale fd.
    notifier->setEnabled(false);
    if (fromItsNotifier)
        notifier.release()->deleteLater();
    else
        notifier.reset();
}

}  // namespace

PosixSpawnTaskLauncher::PosixSpawnTaskLauncher() = default;

PosixSpawnTaskLauncher::~PosixSpawnTaskLauncher() {
    reapExited();
    for (auto& child : children_) release(*child, false);
    // Nobody is told of an end from here on.
    for (auto& child : children_) child->ended = nullptr;
}

Environment PosixSpawnTaskLauncher::currentEnvironment() const {
    Environment result;
    // The views point into environ itself, so the environment must not change during the loop.
    std::unordered_set<std::string_view> seen;
    // environ can be null, as after clearenv; the result is then empty.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first equals sign: "A=b=c" gives the name A and the value "b=c". An entry
        // with an empty name is left out, since representable would refuse it in a later launch.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        // getenv() answers with the first of duplicate names; so does this.
        if (!seen.insert(text.substr(0, equals)).second) continue;
        result.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return result;
}

LaunchResult PosixSpawnTaskLauncher::launch(const LaunchPlan& plan, Ended ended) {
    reapExited();
    for (const auto& folder : plan.foldersToCreate) createPrivateFolder(folder);
    return spawn(plan.executable, plan.arguments, plan.environment, std::move(ended));
}

LaunchResult PosixSpawnTaskLauncher::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                           const std::optional<Environment>& environment, Ended ended) {
    if (!representable(executable, arguments, environment)) {
        qCWarning(processLog, "not started, a NUL in its command line or environment: %s", executable.c_str());
        return {std::nullopt, "a NUL in its command line or environment"};
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (environment) {
        variables.reserve(environment->size());
        for (const auto& [name, value] : *environment) variables.push_back(name + "=" + value);
        envp.reserve(variables.size() + 1);
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
    }

    // Both ends close-on-exec: the child gets the write end as its standard error only.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        qCWarning(processLog, "cannot prepare the start of %s: %s", executable.c_str(), std::strerror(error));
        return {std::nullopt, std::strerror(error)};
    }
    auto errors = std::make_unique<ErrorPipe>();
    errors->fd = errorPipe[0];
    // The agent never waits on it; the child's end stays blocking, as a terminal's would be.
    ::fcntl(errors->fd, F_SETFL, ::fcntl(errors->fd, F_GETFL) | O_NONBLOCK);

    const SpawnSetup setup(errorPipe[1]);
    if (!setup.ok()) {
        ::close(errorPipe[1]);
        qCWarning(processLog, "cannot prepare the start of %s", executable.c_str());
        return {std::nullopt, "cannot prepare the start"};
    }
    pid_t pid = 0;
    // posix_spawn returns once the child has executed the program, or with the reason it
    // could not (the failed child is then already reaped).
    const int error = ::posix_spawn(&pid, executable.c_str(), setup.actions(), setup.attributes(),
                                    argv.data(), environment ? envp.data() : environ);
    ::close(errorPipe[1]);
    if (error != 0) {
        qCWarning(processLog, "cannot start %s: %s", executable.c_str(), std::strerror(error));
        return {std::nullopt, std::strerror(error)};
    }
    watch(pid, std::move(errors), std::move(ended));
    return {pid, {}};
}

std::vector<std::string> PosixSpawnTaskLauncher::lastErrorLines(Pid pid) {
    const auto it = std::ranges::find_if(children_, [pid](const auto& child) { return child->pid == pid; });
    if (it == children_.end() || !(*it)->errors) return {};
    (*it)->errors->drain();
    return (*it)->errors->tail.lastLines();
}

void PosixSpawnTaskLauncher::readErrors(ErrorPipe* pipe) {
    if (pipe->drain()) return;
    // Every writer has closed it: nothing more will come.
    stopNotifier(pipe->notifier, true);
    std::erase_if(orphanedPipes_, [pipe](const auto& orphan) { return orphan.get() == pipe; });
}

void PosixSpawnTaskLauncher::watch(Pid pid, std::unique_ptr<ErrorPipe> errors, Ended ended) {
    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->ended = std::move(ended);
    child->errors = std::move(errors);
    if (QAbstractEventDispatcher::instance(QThread::currentThread())) {
        ErrorPipe* pipe = child->errors.get();
        pipe->notifier = std::make_unique<QSocketNotifier>(pipe->fd, QSocketNotifier::Read);
        QObject::connect(pipe->notifier.get(), &QSocketNotifier::activated, pipe->notifier.get(),
                         [this, pipe] { readErrors(pipe); });
    }
    // The child cannot be reaped by us before this, so the pid still names it.
    child->pidfd = Pidfd::open(pid);
    if (child->pidfd >= 0 && QAbstractEventDispatcher::instance(QThread::currentThread())) {
        child->notifier = std::make_unique<QSocketNotifier>(child->pidfd, QSocketNotifier::Read);
        QObject::connect(child->notifier.get(), &QSocketNotifier::activated, child->notifier.get(),
                         [this, pid] { childExited(pid); });
    }
    children_.push_back(std::move(child));
}

void PosixSpawnTaskLauncher::childExited(Pid pid) {
    const auto it = std::ranges::find_if(children_, [pid](const auto& child) { return child->pid == pid; });
    if (it == children_.end()) return;
    siginfo_t info{};
    if (!reap(**it, info)) return;
    std::unique_ptr<Child> child = std::move(*it);
    children_.erase(it);
    tellEnd(*child, info, true);
}

int PosixSpawnTaskLauncher::reapExited() {
    std::vector<std::pair<std::unique_ptr<Child>, siginfo_t>> reaped;
    std::erase_if(children_, [&reaped](std::unique_ptr<Child>& child) {
        siginfo_t info{};
        if (!reap(*child, info)) return false;
        reaped.emplace_back(std::move(child), info);
        return true;
    });
    // Told once the list is whole again: whoever is told may start another process.
    for (auto& [child, info] : reaped) tellEnd(*child, info, false);
    return static_cast<int>(reaped.size());
}

void PosixSpawnTaskLauncher::tellEnd(Child& child, const siginfo_t& info, bool fromItsNotifier) {
    std::vector<std::string> lines;
    if (child.errors) {
        const bool open = child.errors->drain();
        lines = child.errors->tail.lastLines();
        // What it started may write on: read on, so that it never writes into a closed pipe
        // while the agent runs.
        if (open && child.errors->notifier) orphanedPipes_.push_back(std::move(child.errors));
    }
    release(child, fromItsNotifier);
    if (const Ended ended = std::move(child.ended)) ended(endOf(info, std::move(lines)));
}

std::vector<Pid> PosixSpawnTaskLauncher::children() const {
    std::vector<Pid> pids;
    pids.reserve(children_.size());
    for (const auto& child : children_) pids.push_back(child->pid);
    return pids;
}

bool PosixSpawnTaskLauncher::reap(const Child& child, siginfo_t& info) {
    for (;;) {
        info = siginfo_t{};
        const int result = child.pidfd >= 0
                               ? ::waitid(P_PIDFD, static_cast<id_t>(child.pidfd), &info, WEXITED | WNOHANG)
                               : ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG);
        if (result == 0) return info.si_pid != 0;  // 0: still running
        if (errno == EINTR) continue;
        // ECHILD: no longer ours to wait for (reaped elsewhere); nothing left to do.
        return errno == ECHILD;
    }
}

void PosixSpawnTaskLauncher::release(Child& child, bool fromItsNotifier) {
    stopNotifier(child.notifier, fromItsNotifier);
    if (child.pidfd >= 0) ::close(child.pidfd);
    child.pidfd = -1;
    if (child.errors) stopNotifier(child.errors->notifier, false);
    child.errors.reset();
}

}  // namespace qv
