// The private link channel for real: a socket in a temporary runtime directory, real peers.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "linux/links/LinkChannel.h"
#include "linux/links/LinkChannelClient.h"
#include "linux/links/LinkChannelServer.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct ProbeResult {
    int status = -1;
    bool finished = false;
};

class LinkChannelTest : public ::testing::Test {
protected:
    LinkChannelTest() { coreApplication(); }

    // The client blocks, so it runs on a thread while the event loop serves it.
    std::optional<LinkChannelClient::Answer> sendFromClient(const std::string& link) {
        std::optional<LinkChannelClient::Answer> answer;
        bool done = false;
        std::thread thread([&] {
            answer = LinkChannelClient(path).send(link);
            done = true;
        });
        const bool answered = runUntil([&] { return done; }, std::chrono::seconds(10));
        thread.join();
        EXPECT_TRUE(answered) << "the client got no answer and did not give up within 10 s";
        return answer;
    }

    // Runs the bare peer, as another user when `uid` is given, serving the channel meanwhile.
    ProbeResult probe(const std::string& link, std::optional<uid_t> uid = std::nullopt) {
        std::vector<std::string> words;
        if (uid) words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid),
                          "--clear-groups"};
        words.insert(words.end(), {QV_LINK_PEER_PROBE, path, link});
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        ProbeResult result;
        runUntil([&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid) return false;
            result = {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), true};
            return true;
        }, std::chrono::seconds(10));
        EXPECT_TRUE(result.finished) << "the probe did not end within 10 s";
        return result;
    }

    TempDir runtime;
    std::string path = *LinkChannel::socketPath(runtime.str());
    std::vector<std::string> received;
    std::optional<std::string> refusal;
    LinkChannelServer server{path, [this](const std::string& link) {
                                 received.push_back(link);
                                 return refusal;
                             }};
};

TEST_F(LinkChannelTest, SocketLivesInTheRuntimeDirectoryOnly) {
    EXPECT_EQ(LinkChannel::socketPath("/run/user/1000"), "/run/user/1000/quillvesper/links");
    EXPECT_EQ(LinkChannel::socketPath(std::nullopt), std::nullopt);
    EXPECT_EQ(LinkChannel::socketPath(""), std::nullopt);
    EXPECT_EQ(LinkChannel::socketPath("relative/dir"), std::nullopt);
}

TEST_F(LinkChannelTest, LinksArriveByteForByteAndTheAnswerComesBack) {
    ASSERT_TRUE(server.listen());
    struct stat folder {};
    ASSERT_EQ(lstat(fs::path(path).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    struct stat socket {};
    ASSERT_EQ(lstat(path.c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 077, 0u);

    const std::vector<std::string> links = {
        "claude://login/x?code=1",
        R"(claude://x/$(touch pwned);`id`|&<>'"\ *)",
        "claude://a b\nc",
        std::string("claude://\0nul", 13),
        "claude://" + std::string(LinkChannel::maximumRequest - 9, 'a'),
    };
    for (const auto& link : links) {
        const auto answer = sendFromClient(link);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->accepted);
    }
    EXPECT_EQ(received, links);

    refusal = "Only claude: links are accepted.";
    const auto answer = sendFromClient("https://example.com");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
    EXPECT_EQ(answer->reason, "Only claude: links are accepted.");
}

TEST_F(LinkChannelTest, RequestOverTheLimitIsRefusedUnread) {
    ASSERT_TRUE(server.listen());
    const auto answer = sendFromClient("claude://" + std::string(LinkChannel::maximumRequest, 'a'));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
    EXPECT_TRUE(received.empty());
}

TEST_F(LinkChannelTest, NoAgentMeansNoAnswerAndALeftOverSocketIsReplaced) {
    EXPECT_EQ(sendFromClient("claude://x"), std::nullopt);

    // An agent that died left its socket behind: bound once, nobody listening.
    ASSERT_TRUE(LinkChannel::makePrivateFolder(fs::path(path).parent_path().string()));
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    EXPECT_EQ(sendFromClient("claude://x"), std::nullopt);

    ASSERT_TRUE(server.listen());
    const auto answer = sendFromClient("claude://x");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->accepted);

    // A second agent does not take the first one's place.
    LinkChannelServer second(path, [](const std::string&) { return std::nullopt; });
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(sendFromClient("claude://y"));
    EXPECT_EQ(received, (std::vector<std::string>{"claude://x", "claude://y"}));
}

TEST_F(LinkChannelTest, FolderOthersMayUseIsNeitherServedNorTrusted) {
    const std::string folder = fs::path(path).parent_path().string();
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_FALSE(server.listen());

    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ASSERT_TRUE(server.listen());
    ASSERT_EQ(chmod(folder.c_str(), 0733), 0);  // anyone could now put a socket of theirs here
    EXPECT_EQ(sendFromClient("claude://x"), std::nullopt);
    EXPECT_TRUE(received.empty());
}

TEST_F(LinkChannelTest, AnotherUserCannotHandALink) {
    if (geteuid() != 0) GTEST_SKIP() << "running a peer as a second user needs root";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(server.listen());
    ASSERT_EQ(chmod(runtime.str().c_str(), 0755), 0);

    // The bare peer works for the owner.
    const ProbeResult own = probe("claude://own");
    EXPECT_EQ(own.status, 0);

    // Another user cannot even reach the socket through the private folder...
    EXPECT_EQ(probe("claude://other", nobody).status, 3);

    // ...and were the folder and socket opened to everyone, the owner check drops the peer.
    ASSERT_EQ(chmod(fs::path(path).parent_path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    EXPECT_EQ(probe("claude://other", nobody).status, 4);
    EXPECT_EQ(server.refusedPeers(), 1);
    EXPECT_EQ(received, std::vector<std::string>{"claude://own"});
}

}  // namespace
}  // namespace qv::test
