#include "linux/links/LinkConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "linux/links/LinkChannel.h"
#include "linux/links/LinkChannelFraming.h"
#include "linux/links/LinksLog.h"

namespace qv {

namespace {

// The announced length of a request whose first four bytes have come.
unsigned long long announcedLength(const std::string& buffer) {
    unsigned long long length = 0;
    for (std::size_t i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(buffer[i]);
    return length;
}

void dropped(const char* why) { qCWarning(linksLog, "quillvesper: a claude: link was dropped: %s", why); }

}  // namespace

LinkConnection::LinkConnection(int descriptor, int lifeMs, Check check, Take take, std::function<void()> finished)
    : fd_(descriptor),
      lifeMs_(lifeMs),
      check_(std::move(check)),
      take_(std::move(take)),
      finished_(std::move(finished)),
      context_(std::make_unique<QObject>()) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, context_.get());
    QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] { readable(); });
    timer_ = new QTimer(context_.get());
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] { timedOut(); });
    timer_->start(lifeMs_);
    // The request is often there already.
    QTimer::singleShot(0, context_.get(), [this] { readable(); });
}

LinkConnection::~LinkConnection() {
    context_.reset();
    if (fd_ >= 0) ::close(fd_);
}

bool LinkConnection::readAvailable() {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            if (stage_ == Stage::refusedDraining) {
                toDrain_ -= std::min<unsigned long long>(toDrain_, static_cast<unsigned long long>(got));
            } else {
                buffer_.append(chunk, static_cast<std::size_t>(got));
                // Beyond a request and a confirmation there is nothing to keep.
                if (buffer_.size() > LinkChannel::maximumRequest + 16) return false;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // the end, or broken
    }
}

void LinkConnection::readable() {
    if (stage_ == Stage::done) return;
    const bool open = readAvailable();
    switch (stage_) {
        case Stage::request:
            if (buffer_.size() >= 4 || !open) onRequest();
            if (!open && stage_ == Stage::request) finish();  // broke off before its request was whole
            return;
        case Stage::refusedDraining:
            if (toDrain_ == 0 || !open) finish();
            return;
        case Stage::waitingForGo:
            if (buffer_.size() >= std::strlen(LinkChannel::go) || !open) onConfirmation(open);
            return;
        case Stage::done:
            return;
    }
}

void LinkConnection::onRequest() {
    const LinkChannel::RequestRead request = LinkChannel::readRequest(buffer_);
    if (request.state == LinkChannel::RequestRead::State::tooLong) {
        send(LinkChannel::encodeAnswer("The link is too long."));
        // The rest is read and dropped until the sender has sent it all (or its time is up):
        // closing with it unread could reset the connection before the refusal is read.
        stage_ = Stage::refusedDraining;
        toDrain_ = 4 + announcedLength(buffer_) - buffer_.size();
        buffer_.clear();
        if (toDrain_ == 0) finish();
        return;
    }
    if (request.state != LinkChannel::RequestRead::State::complete) return;
    link_ = request.link;
    if (const auto refusal = check_(link_)) {
        send(LinkChannel::encodeAnswer(refusal));
        finish();
        return;
    }
    // Handed on only once the sender confirms that it still waits: a sender that gave up has
    // handed the link on itself.
    buffer_.clear();  // a confirmation sent before the answer confirms nothing
    if (!send(LinkChannel::ready)) {
        dropped("its sender stopped waiting before it was answered");
        finish();
        return;
    }
    stage_ = Stage::waitingForGo;
    timer_->start(lifeMs_);
}

void LinkConnection::onConfirmation(bool senderStillThere) {
    if (buffer_ == LinkChannel::go) {
        take_(link_);
    } else {
        dropped(buffer_.empty() && !senderStillThere ? "its sender stopped waiting before it confirmed it"
                                                     : "its sender did not confirm it");
    }
    finish();
}

void LinkConnection::timedOut() {
    if (stage_ != Stage::waitingForGo) {
        finish();  // no whole request in time, or a refused one never sent in full
        return;
    }
    // From here on the sender's confirmation fails at its end, which then decides alone; one
    // that came before is still read.
    ::shutdown(fd_, SHUT_RD);
    readAvailable();
    onConfirmation(true);
}

bool LinkConnection::send(const std::string& bytes) {
    // A Unix socket takes a short answer whole, straight into the sender's queue.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(bytes.size());
}

void LinkConnection::finish() {
    if (stage_ == Stage::done) return;
    stage_ = Stage::done;
    notifier_->setEnabled(false);
    timer_->stop();
    ::close(fd_);
    fd_ = -1;
    // Last: it may destroy this object.
    if (finished_) finished_();
}

}  // namespace qv
