#pragma once

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Pid.h"
#include "platform/TaskLauncher.h"

class QSocketNotifier;

namespace qv {

// Carries out launch plans: first the plan's folders, each missing component made only the
// user's (privateFolderMode), then the process, started with posix_spawn: no shell, the exact
// argument vector (argument 0 is the executable path), the given environment or this agent's
// own, standard output on /dev/null, standard error into a pipe whose last lines are kept
// (read as it fills where there is an event loop, else when asked), standard input inherited.
// Whoever started a child is told how it ended once it is reaped. In the child every signal is back at
// its default disposition and the signal mask is empty, and no descriptor of the agent
// other than 0, 1 and 2 stays open.
//
// The children it started are reaped, and only those (there is no process-wide SIGCHLD
// handler, so other code's children are left to it): each child is held by a pidfd.
// When the thread has a Qt event dispatcher, a QSocketNotifier on the pidfd reaps the
// child as soon as it exits; reapExited() does the same on demand without blocking, so
// nothing depends on an event loop. launch() reaps finished children first.
//
// Main thread only. A child still running when the launcher is destroyed is not waited
// for; it becomes the business of whoever inherits it.
class PosixSpawnTaskLauncher final : public TaskLauncher {
public:
    PosixSpawnTaskLauncher();
    ~PosixSpawnTaskLauncher() override;
    PosixSpawnTaskLauncher(const PosixSpawnTaskLauncher&) = delete;
    PosixSpawnTaskLauncher& operator=(const PosixSpawnTaskLauncher&) = delete;

    Environment currentEnvironment() const override;
    // False, and nothing started, also when an argument, a variable name or value holds
    // a NUL (it could not reach the child intact) or a name is empty or holds "=".
    using TaskLauncher::launch;
    LaunchResult launch(const LaunchPlan& plan, Ended ended) override;
    std::vector<std::string> lastErrorLines(Pid pid) override;

    std::vector<Pid> startedProcesses() const override { return children(); }

    // Reaps every started child that has exited; never blocks. Returns how many.
    int reapExited();
    // Started children not reaped yet, oldest first.
    std::vector<Pid> children() const;

private:
    struct ErrorPipe;
    struct Child;

    LaunchResult spawn(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<Environment>& environment, Ended ended);
    void watch(Pid pid, std::unique_ptr<ErrorPipe> errors, Ended ended);
    void readErrors(ErrorPipe* pipe);
    void childExited(Pid pid);
    // Tells the child's starter how it ended, once it is out of the list.
    void tellEnd(Child& child, const siginfo_t& info, bool fromItsNotifier);
    // Reaps the child if it has exited; true when it is gone for good, `info` saying how.
    static bool reap(const Child& child, siginfo_t& info);
    static void release(Child& child, bool fromItsNotifier);

    std::vector<std::unique_ptr<Child>> children_;
    // The standard error of children that ended while what they started keeps it open.
    std::vector<std::unique_ptr<ErrorPipe>> orphanedPipes_;
};

}  // namespace qv
