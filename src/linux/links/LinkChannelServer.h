#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace qv {

// The agent's end of the private link channel (see LinkChannel). A peer that is not this
// user is dropped before anything is read from it.
class LinkChannelServer {
public:
    // Called on the main thread with each link received; the reason it is refused, or
    // nothing when it is taken (the handler then hands it on later, not while answering).
    using Handler = std::function<std::optional<std::string>(const std::string& link)>;

    LinkChannelServer(std::string socketPath, Handler handler);
    ~LinkChannelServer();
    LinkChannelServer(const LinkChannelServer&) = delete;
    LinkChannelServer& operator=(const LinkChannelServer&) = delete;

    // Starts listening. False when the folder is not private to this user, another agent
    // already listens there, or the socket cannot be made; a socket left by an agent that
    // is gone is replaced.
    bool listen();
    bool isListening() const;
    const std::string& socketPath() const { return socketPath_; }
    // Connections dropped because the peer was another user.
    int refusedPeers() const { return refusedPeers_; }

private:
    void acceptPending();
    void serve(QLocalSocket* socket);

    std::string socketPath_;
    Handler handler_;
    std::unique_ptr<QLocalServer> server_;
    int refusedPeers_ = 0;
};

}  // namespace qv
