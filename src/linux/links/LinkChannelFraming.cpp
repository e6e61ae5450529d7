/*
 * Builds and parses the channel's requests and answers, without any input or output of its own.
 * readRequest keeps nothing between calls: it parses the buffer from its start each time, so the
 * caller collects bytes and asks again while the state is incomplete.
 */
#include "linux/links/LinkChannelFraming.h"

#include <cstdint>

#include "linux/links/LinkChannel.h"

namespace qv::LinkChannel {

namespace {

constexpr std::size_t lengthBytes = 4;
constexpr std::string_view acceptedText = accepted;
constexpr std::string_view refusedText = refusedPrefix;

}  // namespace

std::string encodeRequest(std::string_view link) {
    const auto length = static_cast<std::uint32_t>(link.size());
    std::string bytes;
    bytes.reserve(lengthBytes + link.size());
    // Highest byte first: a link of 258 bytes is preceded by 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((length >> shift) & 0xff);
    bytes += link;
    return bytes;
}

RequestRead readRequest(std::string_view received) {
    if (received.size() < lengthBytes) return {};
    std::uint32_t length = 0;
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite the
    // higher bits.
    for (std::size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | static_cast<unsigned char>(received[i]);
    if (length > maximumRequest) return {RequestRead::State::tooLong, {}};
    // At least four bytes are here by now, so the subtraction cannot wrap.
    if (received.size() - lengthBytes < length) return {};
    return {RequestRead::State::complete, std::string(received.substr(lengthBytes, length))};
}

std::string encodeAnswer(const std::optional<std::string>& refusal) {
    return refusal ? std::string(refusedText) + *refusal : std::string(acceptedText);
}

std::optional<Answer> readAnswer(std::string_view reply) {
    if (reply == acceptedText) return Answer{true, ""};
    if (reply.starts_with(refusedText)) return Answer{false, std::string(reply.substr(refusedText.size()))};
    return std::nullopt;
}

}  // namespace qv::LinkChannel
