#include "linux/links/ListeningSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "linux/links/LinksLog.h"

namespace qv {

namespace {

constexpr int backlog = 64;
// How long taking connections pauses after an accept found no descriptor or memory.
constexpr int pauseMs = 250;

// Failures of the connection being accepted, not of the listening socket.
bool concernsOnlyThatConnection(int error) {
    return error == EINTR || error == ECONNABORTED || error == EPROTO || error == EPERM;
}

}  // namespace

ListeningSocket::ListeningSocket(std::string path, Accepted accepted)
    : path_(std::move(path)), accepted_(std::move(accepted)) {}

ListeningSocket::~ListeningSocket() { close(); }

bool ListeningSocket::listen() {
    if (isListening()) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Linux gives the socket file the rights of the socket itself (less the umask), so it is
    // the owner's alone from the moment it appears.
    struct stat status {};
    if (::fchmod(fd, 0600) != 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    if (::listen(fd, backlog) != 0 || ::stat(path_.c_str(), &status) != 0) {
        ::unlink(path_.c_str());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    context_ = std::make_unique<QObject>();
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, context_.get());
    QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] { acceptPending(); });
    return true;
}

void ListeningSocket::acceptPending() {
    while (fd_ >= 0) {
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
            if (paused_) {
                paused_ = false;
                qCWarning(linksLog, "quillvesper: the link channel takes connections again");
            }
            accepted_(connection);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (concernsOnlyThatConnection(errno)) continue;
        pause(errno);
        return;
    }
}

void ListeningSocket::pause(int error) {
    // Whatever the cause (no descriptor, no memory, or worse), the socket is kept: pending
    // connections wait in its queue, and are taken once an accept succeeds again.
    if (!paused_)
        qCWarning(linksLog, "quillvesper: the link channel cannot take a connection (%s); it tries again every %d ms",
                 std::strerror(error), pauseMs);
    paused_ = true;
    notifier_->setEnabled(false);
    QTimer::singleShot(pauseMs, context_.get(), [this] {
        notifier_->setEnabled(true);
        acceptPending();
    });
}

void ListeningSocket::close() {
    if (fd_ < 0) return;
    context_.reset();  // the notifier goes before its descriptor
    notifier_ = nullptr;
    struct stat status {};
    // Only the socket made here: a later agent's socket at the same path stays.
    if (::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_)
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace qv
