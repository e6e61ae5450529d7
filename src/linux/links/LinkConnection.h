#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QSocketNotifier;
class QTimer;

namespace qv {

// One connection of the link channel, from its request to its end (see LinkChannel): reads
// the request, answers, and hands the link on once the sender has confirmed it. Every step
// has its time (`lifeMs`); a sender that lets it pass, breaks off or never confirms has its
// link dropped. Owns the descriptor; `finished` is called once, last, when it is closed.
class LinkConnection {
public:
    using Check = std::function<std::optional<std::string>(const std::string& link)>;
    using Take = std::function<void(const std::string& link)>;

    LinkConnection(int descriptor, int lifeMs, Check check, Take take, std::function<void()> finished);
    ~LinkConnection();
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

private:
    enum class Stage { request, refusedDraining, waitingForGo, done };

    void readable();
    // Reads what there is; false once the sender has closed its end (or it broke).
    bool readAvailable();
    void onRequest();
    void onConfirmation(bool senderStillThere);
    void timedOut();
    bool send(const std::string& bytes);
    void finish();

    int fd_;
    int lifeMs_;
    Check check_;
    Take take_;
    std::function<void()> finished_;
    Stage stage_ = Stage::request;
    std::string buffer_;
    std::string link_;
    unsigned long long toDrain_ = 0;
    std::unique_ptr<QObject> context_;
    QSocketNotifier* notifier_ = nullptr;  // owned by context_
    QTimer* timer_ = nullptr;              // owned by context_
};

}  // namespace qv
