#include "linux/links/LinkChannelServer.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTimer>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "linux/links/LinkChannel.h"
#include "linux/links/LinkConnection.h"
#include "linux/links/ListeningSocket.h"
#include "linux/links/LinksLog.h"

namespace qv {

namespace {

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
}

// Whether taking this descriptor leaves the reserve: descriptors are handed out lowest first,
// so every one below it is taken.
bool eatsIntoReserve(int fd) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    return static_cast<rlim_t>(fd) + LinkChannelServer::reserveDescriptors >= limit.rlim_cur;
}

// Whether a program listens at the socket: a connection it has yet to take counts, and so does
// one it has no room left to queue (it listens, only too busy).
bool someoneListensAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool listens =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(fd);
    return listens;
}

}  // namespace

LinkChannelServer::LinkChannelServer(std::string socketPath, Check check, Take take)
    : socketPath_(std::move(socketPath)),
      check_(std::move(check)),
      take_(std::move(take)),
      context_(std::make_unique<QObject>()) {}

// The connections go first, then the timers that would have removed them.
LinkChannelServer::~LinkChannelServer() {
    listener_.reset();
    connections_.clear();
}

bool LinkChannelServer::isListening() const { return listener_ && listener_->isListening(); }

bool LinkChannelServer::listen() {
    if (isListening()) return true;
    if (!LinkChannel::makePrivateFolder(std::filesystem::path(socketPath_).parent_path().string())) {
        qCInfo(linksLog, "no private folder for %s", socketPath_.c_str());
        return false;
    }
    if (someoneListensAt(socketPath_)) {
        qCInfo(linksLog, "another agent answers at %s", socketPath_.c_str());
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(socketPath_, ignored);
    listener_ = std::make_unique<ListeningSocket>(socketPath_, [this](int fd) { accept(fd); });
    if (!listener_->listen()) {
        qCInfo(linksLog, "cannot listen at %s: %s", socketPath_.c_str(), std::strerror(errno));
        listener_.reset();
        return false;
    }
    return true;
}

void LinkChannelServer::accept(int fd) {
    if (!peerIsThisUser(fd)) {
        qCInfo(linksLog, "refused a connection from another user");
        ++refusedPeers_;
        ::close(fd);
        return;
    }
    // Past the cap or into the reserve, the sender finds the connection closed and decides alone.
    if (static_cast<int>(connections_.size()) >= maximumConnections || eatsIntoReserve(fd)) {
        ::close(fd);
        return;
    }
    const std::uint64_t id = nextConnection_++;
    connections_[id] = std::make_unique<LinkConnection>(fd, requestLifeMs, check_, take_, [this, id] {
        // Gone on a later turn: the connection is still at work in this one.
        ++finishing_;
        QTimer::singleShot(0, context_.get(), [this, id] {
            connections_.erase(id);
            --finishing_;
        });
    });
}

int LinkChannelServer::openConnections() const { return static_cast<int>(connections_.size()) - finishing_; }

}  // namespace qv
