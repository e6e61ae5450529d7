#include "linux/links/LinkChannelServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <filesystem>

#include "linux/links/LinkChannel.h"
#include "linux/links/LinkChannelFraming.h"
#include "linux/links/LinksLog.h"

namespace qv {

namespace {

// A peer has this long to send its link.
constexpr int requestTimeoutMs = 5000;

bool peerIsThisUser(QLocalSocket& socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
}

}  // namespace

LinkChannelServer::LinkChannelServer(std::string socketPath, Handler handler)
    : socketPath_(std::move(socketPath)), handler_(std::move(handler)) {}

LinkChannelServer::~LinkChannelServer() {
    if (server_) server_->close();  // removes the socket file
}

bool LinkChannelServer::isListening() const { return server_ && server_->isListening(); }

bool LinkChannelServer::listen() {
    if (isListening()) return true;
    if (!LinkChannel::makePrivateFolder(std::filesystem::path(socketPath_).parent_path().string())) {
        qCInfo(linksLog, "no private folder for %s", socketPath_.c_str());
        return false;
    }
    const QString path = QString::fromStdString(socketPath_);
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            qCInfo(linksLog, "another agent answers at %s", socketPath_.c_str());
            return false;
        }
    }
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    // Owner-only rights on the socket itself, on top of the private folder.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { acceptPending(); });
    if (!server_->listen(path)) {
        qCInfo(linksLog, "cannot listen at %s: %s", socketPath_.c_str(), qPrintable(server_->errorString()));
        server_.reset();
        return false;
    }
    return true;
}

void LinkChannelServer::acceptPending() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            qCInfo(linksLog, "refused a connection from another user");
            ++refusedPeers_;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void LinkChannelServer::serve(QLocalSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [socket](QLocalSocket::LocalSocketError error) {
        if (error != QLocalSocket::PeerClosedError)
            qCInfo(linksLog, "a link request broke off: %s", qPrintable(socket->errorString()));
    });
    QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const auto request = LinkChannel::readRequest(
            std::string_view(buffer->constData(), static_cast<std::size_t>(buffer->size())));
        if (request.state == LinkChannel::RequestRead::State::tooLong) {
            socket->write(QByteArray::fromStdString(LinkChannel::encodeAnswer("The link is too long.")));
            socket->flush();
            // The rest is read and dropped until the client has sent it all (or the request
            // times out): closing with it unread would reset the connection, and the reset
            // can overtake the refusal.
            buffer->clear();
            QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
            return;
        }
        if (request.state != LinkChannel::RequestRead::State::complete) return;
        QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        socket->write(QByteArray::fromStdString(LinkChannel::encodeAnswer(handler_(request.link))));
        socket->disconnectFromServer();  // after the answer has been written
    });
}

}  // namespace qv
