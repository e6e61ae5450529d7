#include "linux/links/LinkChannelClient.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "linux/links/LinkChannel.h"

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

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return std::nullopt;
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(timeout_.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((timeout_.count() % 1000) * 1000);
    setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;

    const std::string request = LinkChannel::encodeRequest(link);
    // The agent may refuse a request before it has taken all of it (one over the limit) and
    // close: the write then breaks off, and the refusal is still there to be read.
    const bool sent = writeAll(socket.get(), request.data(), request.size());
    if (sent) shutdown(socket.get(), SHUT_WR);

    std::string reply;
    char buffer[512];
    while (reply.size() < 4096) {
        const ssize_t got = recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && !sent && !reply.empty()) break;  // the refusal, then the reset
        if (got < 0) return std::nullopt;  // timed out or broken
        if (got == 0) break;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    return LinkChannel::readAnswer(reply);  // nothing when closed without one: not an agent that takes links
}

}  // namespace qv
