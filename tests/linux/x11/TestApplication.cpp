// A tiny X11 application for the workspace tests. It owns windows that carry its own
// pid and obeys one command per line on standard input:
//
//   window        map a normal window
//   dialog        map a dialog window, transient for the first window
//   ignore-term   ignore SIGTERM from now on
//   exit          exit at once
//
// It also exits when standard input reaches its end (the test is gone) or when the X
// connection breaks (the desktop is gone), so it never outlives its test.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/X11TestClient.h"

int main() {
    qv::test::TestClient client;
    if (!client.isConnected()) return 2;
    std::vector<xcb_window_t> windows;
    std::string pending;
    const auto pid = static_cast<std::uint32_t>(getpid());

    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {client.fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents && !client.drain()) return 3;
        if (!fds[0].revents) continue;

        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) return 0;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command == "window") {
                windows.push_back(client.createWindow({.pid = pid, .x = 200, .y = 150}));
            } else if (command == "dialog" && !windows.empty()) {
                windows.push_back(
                    client.createWindow({.pid = pid, .x = 260, .y = 200, .dialog = true, .transientFor = windows[0]}));
            } else if (command == "ignore-term") {
                std::signal(SIGTERM, SIG_IGN);
            } else if (command == "exit") {
                return 0;
            }
        }
    }
}
