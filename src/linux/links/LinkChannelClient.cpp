#include "linux/links/LinkChannelClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "linux/links/LinkChannel.h"
#include "linux/links/LinkChannelFraming.h"

namespace qv {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<LinkChannelClient::Answer> LinkChannelClient::send(const std::string& link) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof address.sun_path) return std::nullopt;
    if (!LinkChannel::isPrivateFolder(std::filesystem::path(socketPath_).parent_path().string())) return std::nullopt;
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout_;

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return std::nullopt;
    // Bounds the connecting (an agent too busy to take connections leaves this one queued)
    // and the writing; the answer is waited for up to the deadline.
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(timeout_.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((timeout_.count() % 1000) * 1000);
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;

    const std::string request = LinkChannel::encodeRequest(link);
    // The agent may refuse a request before it has taken all of it (one over the limit): the
    // write then breaks off, and the refusal is still there to be read.
    const bool sent = writeAll(socket.get(), request.data(), request.size());

    std::string reply;
    char buffer[512];
    while (reply.size() < 4096) {
        if (sent && reply == LinkChannel::ready) {
            // Once this is written the agent hands the link on; should it no longer listen
            // (it gave up on this sender), the write fails and the link is this side's to hand on.
            if (!writeAll(socket.get(), LinkChannel::go, std::strlen(LinkChannel::go))) return std::nullopt;
            return Answer{true, ""};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{socket.get(), POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&entry, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        // Given up: nothing is confirmed, so the agent drops the link.
        if (ready <= 0) return std::nullopt;
        const ssize_t got = recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && !sent && !reply.empty()) break;  // the refusal, then the reset
        if (got < 0) return std::nullopt;  // broken
        if (got == 0) break;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    // A refusal, or "accepted" from an agent of an earlier version, which took the link when it
    // answered so; nothing when closed without an answer: not an agent that takes links.
    return LinkChannel::readAnswer(reply);
}

}  // namespace qv
