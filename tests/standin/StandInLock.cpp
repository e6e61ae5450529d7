/*
 * Keeps one running copy per data directory and passes a later start's arguments to the running
 * one. acquire takes the lock by creating a symbolic link, then opens the listening socket and
 * publishes its name in a second link. A start that gets a pid back from acquire calls handOver,
 * while the holder polls socketFd and calls takeHandovers. The message is the arguments, each
 * ended by a NUL byte, up to the end of the stream, answered with one byte.
 */
#include "StandInLock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace qv::standin {

namespace fs = std::filesystem;

namespace {

constexpr char acknowledgement = 'A';
constexpr int handOverTimeoutMs = 5000;

// "@name" is a name in the abstract namespace, which leaves nothing behind in the file
// system however the holder ends; the length of the address is returned.
socklen_t socketAddress(const std::string& name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The '@' gives way to the leading NUL that marks an abstract name, so a name may fill
    // sun_path completely.
    if (name.size() < 2 || name.front() != '@' || name.size() > sizeof address.sun_path) return 0;
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    // Every byte within the length belongs to an abstract name, so padding must not be counted:
    // "@ab" gives the offset plus 3.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
}

// The limit holds for each wait, not for a whole transfer. A hangup or error also counts as ready,
// and the read that follows reports it.
bool waitFor(int fd, short events) {
    pollfd watched{fd, events, 0};
    return poll(&watched, 1, handOverTimeoutMs) == 1;
}

std::string hostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// The pid a lock target names, when it is of this host.
std::optional<int> holderOf(const std::string& target) {
    const std::string host = hostName();
    // The host is compared as a prefix because it may itself contain '-': on host "pc-1",
    // "pc-1-42" yields 42, while "pc-1-42x" fails the check that the digits reach the end.
    if (target.size() <= host.size() + 1 || !target.starts_with(host) || target[host.size()] != '-') return std::nullopt;
    int pid = 0;
    const char* first = target.data() + host.size() + 1;
    const char* last = target.data() + target.size();
    const auto [rest, error] = std::from_chars(first, last, pid);
    if (error != std::errc{} || rest != last || pid <= 0) return std::nullopt;
    return pid;
}

// Signal 0 only tests for existence; EPERM means the process exists but belongs to someone else.
bool isAlive(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

StandInLock::StandInLock(fs::path dataDir)
    : dataDir_(std::move(dataDir)),
      link_(dataDir_ / "SingletonLock"),
      socketLink_(dataDir_ / "SingletonSocket"),
      target_(hostName() + "-" + std::to_string(getpid())) {}

// Each link is removed only while it still names this process, so a link that another copy has
// since put there stays.
StandInLock::~StandInLock() {
    std::error_code error;
    if (listener_ >= 0) close(listener_);
    if (!socketName_.empty() && fs::read_symlink(socketLink_, error).string() == socketName_)
        fs::remove(socketLink_, error);
    if (held_ && fs::read_symlink(link_, error).string() == target_) fs::remove(link_, error);
}

void StandInLock::listen() {
    const std::string name = "@qv-standin-" + target_;
    sockaddr_un address;
    const socklen_t length = socketAddress(name, address);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0)
        return;
    // Set only once the socket listens; the destructor takes a non-empty name as the sign that
    // there may be a link to remove.
    socketName_ = name;
    std::error_code error;
    fs::remove(socketLink_, error);
    fs::create_symlink(name, socketLink_, error);
}

std::optional<int> StandInLock::acquire() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // symlink fails when the name exists, so checking and taking are one atomic step and only
        // one of several simultaneous starts succeeds.
        if (symlink(target_.c_str(), link_.c_str()) == 0) {
            held_ = true;
            listen();
            return std::nullopt;
        }
        std::error_code error;
        const auto holder = holderOf(fs::read_symlink(link_, error).string());
        // A link with this process's own pid was left by an earlier process that had the same
        // number, so it counts as stale.
        if (!error && holder && *holder != getpid() && isAlive(*holder)) return holder;
        fs::remove(link_, error);  // stale
    }
    return std::nullopt;
}

bool StandInLock::handOver(const std::vector<std::string>& arguments) const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The holder takes the lock a moment before its socket exists: a start in between
    // tries again for a while.
    bool sent = false;
    // About two seconds in all, 100 tries 20 ms apart. The link is read afresh each time, as it
    // may still name an earlier holder's socket.
    for (int attempt = 0; attempt < 100 && !sent; ++attempt) {
        std::error_code error;
        sockaddr_un address;
        const socklen_t length = socketAddress(fs::read_symlink(socketLink_, error).string(), address);
        sent = !error && length > 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        if (!sent) usleep(20 * 1000);
    }
    std::string message;
    // The NUL follows the last argument too, so empty ones survive: "a" and "" are sent as 'a',
    // NUL, NUL.
    for (const auto& argument : arguments) message.append(argument).push_back('\0');
    for (std::size_t done = 0; sent && done < message.size();) {
        const ssize_t written = send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        sent = written > 0;
        if (sent) done += static_cast<std::size_t>(written);
    }
    char answer = 0;
    // Shutting down the sending side gives the holder the end of stream its read loop waits for;
    // the other direction stays open for the answer.
    const bool acknowledged = sent && shutdown(fd, SHUT_WR) == 0 && waitFor(fd, POLLIN) &&
                              read(fd, &answer, 1) == 1 && answer == acknowledgement;
    close(fd);
    return acknowledged;
}

std::vector<std::vector<std::string>> StandInLock::takeHandovers() const {
    std::vector<std::vector<std::string>> handovers;
    if (listener_ < 0) return handovers;
    // The listener is non-blocking, so accept4 fails once nobody is waiting and the loop ends.
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        // The sender writes everything, then shuts its side down.
        std::string message;
        char buffer[4096];
        for (ssize_t got; waitFor(fd, POLLIN) && (got = read(fd, buffer, sizeof buffer)) > 0;)
            message.append(buffer, static_cast<std::size_t>(got));
        std::vector<std::string> arguments;
        // Only text closed by a NUL becomes an argument; an unfinished tail of a broken-off
        // message is dropped.
        for (std::size_t start = 0, end; (end = message.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(message.substr(start, end - start));
        handovers.push_back(std::move(arguments));
        // The sender may have gone by now; main ignores SIGPIPE, so the write then merely fails.
        [[maybe_unused]] const ssize_t written = write(fd, &acknowledgement, 1);
        close(fd);
    }
    return handovers;
}

}  // namespace qv::standin
