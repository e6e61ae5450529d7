#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace qv::test {

// The test application (TestApplication.cpp) running as a child process, driven
// through its standard input. Killed and reaped with the object, whatever happened.
class ChildApplication {
public:
    ChildApplication() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        char* const argv[] = {const_cast<char*>(QV_X11_TEST_APPLICATION), nullptr};
        if (posix_spawn(&pid_, QV_X11_TEST_APPLICATION, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        input_ = fds[1];
    }
    ~ChildApplication() {
        if (input_ >= 0) close(input_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildApplication(const ChildApplication&) = delete;
    ChildApplication& operator=(const ChildApplication&) = delete;

    pid_t pid() const { return pid_; }
    bool send(const std::string& command) {
        const std::string line = command + "\n";
        return write(input_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    // Reaps the child if it has exited; true once it has been reaped.
    bool reap() {
        if (reaped_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            status_ = status;
        }
        return reaped_;
    }
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace qv::test
