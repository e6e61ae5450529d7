/*
 * Starts a child process for each GET and gathers its standard output through a pipe on the event
 * loop. get() spawns the child and stores a Transfer with its pid, pipe end, notifier and timer;
 * the end of the output or the deadline then leads to finish(), which reaps the child, erases the
 * Transfer and runs the completion. The callbacks hold a raw Transfer pointer, valid because
 * transfers_ owns the object until finish() erases it. When the pipe or the spawn fails, the
 * completion runs inside get() itself, with nothing.
 */
#include "linux/network/HelperProcessUrlLoader.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "linux/network/NetworkLog.h"

extern char** environ;

namespace qv {

struct HelperProcessUrlLoader::Transfer {
    pid_t pid = -1;
    int output = -1;
    std::string body;
    bool tooLarge = false;
    Completion completion;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> deadline;

    // Ends a helper that is still running when its transfer is destroyed. finish() sets pid to -1
    // after reaping, so a number the system may have reused is not signalled here.
    ~Transfer() {
        readable.reset();
        if (output >= 0) ::close(output);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

HelperProcessUrlLoader::HelperProcessUrlLoader(std::string program, std::vector<std::string> arguments)
    : HelperProcessUrlLoader(std::move(program), std::move(arguments), Limits{}) {}

HelperProcessUrlLoader::HelperProcessUrlLoader(std::string program, std::vector<std::string> arguments,
                                               Limits limits)
    : program_(std::move(program)), arguments_(std::move(arguments)), limits_(limits) {}

HelperProcessUrlLoader::~HelperProcessUrlLoader() = default;

void HelperProcessUrlLoader::get(const std::string& url, Completion completion) {
    int pipe[2];
    // Both ends close on exec, so the helper keeps only the copy made as its standard output. The
    // parent closes its write end after the spawn, since read gives 0 only once no writer is left.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        completion(std::nullopt);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> words{program_};
    words.insert(words.end(), arguments_.begin(), arguments_.end());
    words.push_back(url);
    // The pointers lead into the strings of `words`, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the result, not in errno.
    const int spawned = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        qCWarning(networkLog, "cannot start the download helper %s: %s", program_.c_str(), std::strerror(spawned));
        completion(std::nullopt);
        return;
    }
    ::fcntl(pipe[0], F_SETFL, ::fcntl(pipe[0], F_GETFL) | O_NONBLOCK);

    auto transfer = std::make_unique<Transfer>();
    Transfer* raw = transfer.get();
    raw->pid = pid;
    raw->output = pipe[0];
    raw->completion = std::move(completion);
    raw->readable = std::make_unique<QSocketNotifier>(pipe[0], QSocketNotifier::Read);
    QObject::connect(raw->readable.get(), &QSocketNotifier::activated, this, [this, raw] {
        char chunk[8192];
        for (;;) {
            const ssize_t got = ::read(raw->output, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return;  // EAGAIN: more later
            if (got == 0) {
                finish(raw, false);
                return;
            }
            // Past the cap the output is still read but thrown away, so the helper does not block
            // on a full pipe and can end. With the default cap of 65536, a body of 65536 bytes is
            // kept and one of 65537 is dropped.
            if (!raw->tooLarge) raw->body.append(chunk, static_cast<std::size_t>(got));
            if (static_cast<std::int64_t>(raw->body.size()) > limits_.maximumBodyBytes) {
                raw->tooLarge = true;
                raw->body.clear();
            }
        }
    });
    raw->deadline = std::make_unique<QTimer>();
    raw->deadline->setSingleShot(true);
    QObject::connect(raw->deadline.get(), &QTimer::timeout, this, [this, raw] { finish(raw, true); });
    raw->deadline->start(limits_.deadline);
    transfers_.push_back(std::move(transfer));
}

void HelperProcessUrlLoader::finish(Transfer* transfer, bool killed) {
    transfer->readable->setEnabled(false);
    transfer->deadline->stop();
    if (killed) {
        qCInfo(networkLog, "the download helper ran past its %lld ms and was ended",
               static_cast<long long>(limits_.deadline.count()));
        ::kill(transfer->pid, SIGKILL);
    }
    // The helper closes its output only by ending, so this wait is short.
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(transfer->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    transfer->pid = -1;
    // `reaped > 0` matters because a failed waitpid leaves status at 0, which would read as a
    // clean exit.
    const bool succeeded = !killed && !transfer->tooLarge && reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::optional<std::string> body;
    if (succeeded) body = std::move(transfer->body);
    Completion completion = std::move(transfer->completion);

    // The transfer goes before its completion runs, which may start another.
    const auto it = std::find_if(transfers_.begin(), transfers_.end(),
                                 [transfer](const auto& owned) { return owned.get() == transfer; });
    if (it != transfers_.end()) {
        // Deleting the notifier or the timer from inside its own signal is not safe: the loop does it.
        it->get()->readable.release()->deleteLater();
        it->get()->deadline.release()->deleteLater();
        transfers_.erase(it);
    }
    completion(std::move(body));
}

}  // namespace qv
