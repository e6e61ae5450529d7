#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace qv {

class LinkConnection;
class ListeningSocket;

// The agent's end of the private link channel (see LinkChannel). A peer that is not this
// user is dropped before anything is read from it.
//
// It holds out against many connections and against an agent that answers late: at most
// `maximumConnections` are served at once, and none once fewer than `reserveDescriptors`
// descriptors are left below the soft limit (the agent's own reading of /proc needs them);
// a connection past either is closed at once, so its sender decides alone. A sender has
// `requestLifeMs` to send its link and as long again to confirm it after the agent said it
// would take it; a link whose sender never confirms (it gave up, or broke off) is dropped.
class LinkChannelServer {
public:
    // The reason a link is refused; nothing when it is taken.
    using Check = std::function<std::optional<std::string>(const std::string& link)>;
    // Called on the main thread with each link taken and confirmed by its sender, once the
    // sender has been answered.
    using Take = std::function<void(const std::string& link)>;

    static constexpr int maximumConnections = 16;
    static constexpr int reserveDescriptors = 64;
    static constexpr int requestLifeMs = 2000;

    LinkChannelServer(std::string socketPath, Check check, Take take);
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
    // Connections being served now.
    int openConnections() const;

private:
    void accept(int descriptor);

    std::string socketPath_;
    Check check_;
    Take take_;
    std::unique_ptr<ListeningSocket> listener_;
    int refusedPeers_ = 0;
    std::map<std::uint64_t, std::unique_ptr<LinkConnection>> connections_;
    std::uint64_t nextConnection_ = 1;
    // Connections that have ended and are removed on the loop's next turn.
    int finishing_ = 0;
    std::unique_ptr<QObject> context_;
};

}  // namespace qv
