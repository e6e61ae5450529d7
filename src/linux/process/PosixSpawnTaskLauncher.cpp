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
#include <string_view>
#include <unordered_set>

#include "linux/process/Pidfd.h"
#include "linux/process/ProcessLog.h"
#include "platform/PrivateFolder.h"

namespace qv {

struct PosixSpawnTaskLauncher::Child {
    Pid pid = 0;
    int pidfd = -1;  // -1 without pidfd support: then reaped by pid
    std::unique_ptr<QSocketNotifier> notifier;
};

namespace {

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool representable(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::optional<Environment>& environment) {
    if (executable.empty() || holdsNul(executable)) return false;
    if (std::ranges::any_of(arguments, holdsNul)) return false;
    if (!environment) return true;
    return std::ranges::none_of(*environment, [](const auto& variable) {
        const auto& [name, value] = variable;
        return name.empty() || name.find('=') != std::string::npos || holdsNul(name) || holdsNul(value);
    });
}

// posix_spawn's attributes and file actions, destroyed with the object.
class SpawnSetup {
public:
    SpawnSetup() {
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
              ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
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
    for (std::size_t end = path.find('/', 1); ; end = path.find('/', end + 1)) {
        const std::string component = path.substr(0, end);
        if (!component.empty() && component.back() != '/' && ::mkdir(component.c_str(), privateFolderMode) != 0 &&
            errno != EEXIST) {
            const int error = errno;  // before logging, which may change it
            qCWarning(processLog, "cannot create the folder %s: %s", component.c_str(), std::strerror(error));
            return;
        }
        if (end == std::string::npos) return;
    }
}

}  // namespace

PosixSpawnTaskLauncher::PosixSpawnTaskLauncher() = default;

PosixSpawnTaskLauncher::~PosixSpawnTaskLauncher() {
    reapExited();
    for (auto& child : children_) release(*child, false);
}

Environment PosixSpawnTaskLauncher::currentEnvironment() const {
    Environment result;
    std::unordered_set<std::string_view> seen;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        // getenv() answers with the first of duplicate names; so does this.
        if (!seen.insert(text.substr(0, equals)).second) continue;
        result.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return result;
}

bool PosixSpawnTaskLauncher::launch(const LaunchPlan& plan) {
    reapExited();
    for (const auto& folder : plan.foldersToCreate) createPrivateFolder(folder);
    return spawn(plan.executable, plan.arguments, plan.environment);
}

bool PosixSpawnTaskLauncher::spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                   const std::optional<Environment>& environment) {
    if (!representable(executable, arguments, environment)) {
        qCInfo(processLog, "not started, a NUL in its command line or environment: %s", executable.c_str());
        return false;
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

    const SpawnSetup setup;
    if (!setup.ok()) {
        qCInfo(processLog, "cannot prepare the start of %s", executable.c_str());
        return false;
    }
    pid_t pid = 0;
    // posix_spawn returns once the child has executed the program, or with the reason it
    // could not (the failed child is then already reaped).
    const int error = ::posix_spawn(&pid, executable.c_str(), setup.actions(), setup.attributes(),
                                    argv.data(), environment ? envp.data() : environ);
    if (error != 0) {
        qCInfo(processLog, "cannot start %s: %s", executable.c_str(), std::strerror(error));
        return false;
    }
    watch(pid);
    return true;
}

void PosixSpawnTaskLauncher::watch(Pid pid) {
    auto child = std::make_unique<Child>();
    child->pid = pid;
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
    if (!reap(**it)) return;
    release(**it, true);
    children_.erase(it);
}

int PosixSpawnTaskLauncher::reapExited() {
    int reaped = 0;
    std::erase_if(children_, [&reaped](const std::unique_ptr<Child>& child) {
        if (!reap(*child)) return false;
        release(*child, false);
        ++reaped;
        return true;
    });
    return reaped;
}

std::vector<Pid> PosixSpawnTaskLauncher::children() const {
    std::vector<Pid> pids;
    pids.reserve(children_.size());
    for (const auto& child : children_) pids.push_back(child->pid);
    return pids;
}

bool PosixSpawnTaskLauncher::reap(const Child& child) {
    for (;;) {
        siginfo_t info{};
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
    if (child.notifier) {
        // Unregister before the descriptor closes, so the dispatcher never polls a stale fd.
        child.notifier->setEnabled(false);
        if (fromItsNotifier)
            child.notifier.release()->deleteLater();
        else
            child.notifier.reset();
    }
    if (child.pidfd >= 0) ::close(child.pidfd);
    child.pidfd = -1;
}

}  // namespace qv
