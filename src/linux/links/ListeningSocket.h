#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;
class QSocketNotifier;

namespace qv {

// A Unix stream socket listening at a path, served from the main loop, that goes on listening
// whatever an accept runs into. When one fails for want of descriptors or memory, taking
// connections pauses for a moment (they wait in the queue meanwhile) and is logged, once,
// with the recovery. Each connection is handed on as a non-blocking, close-on-exec descriptor.
class ListeningSocket {
public:
    // Takes ownership of the descriptor.
    using Accepted = std::function<void(int descriptor)>;

    ListeningSocket(std::string path, Accepted accepted);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // Binds the path, which must be free, with rights for the owner alone, and listens.
    bool listen();
    bool isListening() const { return fd_ >= 0; }

private:
    void acceptPending();
    void pause(int error);
    void close();

    std::string path_;
    Accepted accepted_;
    int fd_ = -1;
    // Device and inode of the socket file made here, so that only it is removed at the end.
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
    std::unique_ptr<QObject> context_;
    QSocketNotifier* notifier_ = nullptr;  // owned by context_
    bool paused_ = false;
};

}  // namespace qv
