// Arbitrary bytes as a claude: link and as what the link channel receives. Besides not crashing:
// an accepted link is a claude: link within the limit, valid UTF-8, without a space or a control
// character; a request read back from its encoding is the same link, and no shorter part of it
// reads as a request; whatever a read takes from arbitrary bytes is what they announce; an
// answer reads back as written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "core/links/ClaudeLink.h"
#include "linux/links/LinkChannel.h"
#include "linux/links/LinkChannelFraming.h"

namespace {

bool isUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();  // strict: throws on text that is not UTF-8
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

std::uint32_t announced(const std::string& bytes) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qv::LinkChannel::RequestRead;
    FuzzedDataProvider input(data, size);
    const std::string link = input.ConsumeRandomLengthString(qv::ClaudeLink::maximumLength + 64);
    const std::size_t cut = input.ConsumeIntegral<std::size_t>();
    const std::string received = input.ConsumeRemainingBytesAsString();

    if (!qv::ClaudeLink::refusal(link)) {
        QV_FUZZ_CHECK(link.size() > 7 && link.size() <= qv::ClaudeLink::maximumLength);
        for (std::size_t i = 0; i < 7; ++i)
            QV_FUZZ_CHECK(static_cast<char>(std::tolower(static_cast<unsigned char>(link[i]))) == "claude:"[i]);
        for (const char c : link) QV_FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
        QV_FUZZ_CHECK(isUtf8(link));
    }

    const std::string request = qv::LinkChannel::encodeRequest(link);
    const RequestRead whole = qv::LinkChannel::readRequest(request);
    QV_FUZZ_CHECK(whole.state == RequestRead::State::complete && whole.link == link);
    QV_FUZZ_CHECK(qv::LinkChannel::readRequest(request.substr(0, cut % request.size())).state ==
                  RequestRead::State::incomplete);
    const RequestRead followed = qv::LinkChannel::readRequest(request + received);
    QV_FUZZ_CHECK(followed.state == RequestRead::State::complete && followed.link == link);

    const RequestRead any = qv::LinkChannel::readRequest(received);
    if (received.size() < 4) {
        QV_FUZZ_CHECK(any.state == RequestRead::State::incomplete);
    } else if (announced(received) > qv::LinkChannel::maximumRequest) {
        QV_FUZZ_CHECK(any.state == RequestRead::State::tooLong);
    } else if (any.state == RequestRead::State::complete) {
        QV_FUZZ_CHECK(any.link.size() == announced(received) && received.compare(4, any.link.size(), any.link) == 0);
    } else {
        QV_FUZZ_CHECK(any.state == RequestRead::State::incomplete && received.size() - 4 < announced(received));
    }

    const auto refusal = qv::ClaudeLink::refusal(link);
    const auto answer = qv::LinkChannel::readAnswer(qv::LinkChannel::encodeAnswer(refusal));
    QV_FUZZ_CHECK(answer && answer->accepted == !refusal && answer->reason == refusal.value_or(""));
    if (const auto read = qv::LinkChannel::readAnswer(received); read && read->accepted)
        QV_FUZZ_CHECK(received == qv::LinkChannel::accepted);
    return 0;
}
