// The private link channel for real: a socket in a temporary runtime directory, real peers.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "linux/links/LinkChannel.h"
#include "linux/links/LinkChannelClient.h"
#include "linux/links/LinkChannelServer.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

// Both posix_spawn() calls below pass this on, so a spawned peer runs with the test process's own
// environment.
extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// How a spawned peer ended. When it was not reaped in time, `finished` stays false and `status`
// stays -1, so a hang cannot pass for an exit with 0.
struct ProbeResult {
    int status = -1;
    bool finished = false;
};

// A peer that sends a request and then does just what a test tells it.
class RawPeer {
public:
    // connect() on a Unix stream socket succeeds as soon as the kernel has queued the connection,
    // before the listener accepts it, so this works on the test's own thread with no event loop
    // running. The zeroed address and the "- 1" keep the path null-terminated.
    explicit RawPeer(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    bool request(const std::string& link) {
        const std::uint32_t length = htonl(static_cast<std::uint32_t>(link.size()));
        std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
        return say(bytes + link);
    }
    // MSG_NOSIGNAL makes a write to a closed connection return an error; without it SIGPIPE would
    // end the whole test process. A short write counts as a failure too.
    bool say(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What has arrived so far.
    std::string heard() {
        // Reads without blocking and adds to what earlier calls got, so it can be polled from
        // runUntil() and an answer that comes in two pieces still compares equal. The loop ends
        // both when nothing is waiting and when the other end has closed; the caller cannot tell
        // which.
        char buffer[256];
        for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
        return answer;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Lets close() be called again: after an explicit close the destructor finds -1 and does
        // not close a number that may by then belong to another descriptor.
        fd_ = -1;
    }

    std::string answer;

private:
    int fd_;
    bool connected_ = false;
};

// Lowers the soft limit on descriptors for the life of the object.
class DescriptorLimit {
public:
    // Only the soft limit moves. The hard limit is kept, which is what lets the destructor raise
    // the soft one again without privileges.
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ok = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok = false;

private:
    rlimit saved_{};
};

// Every warning logged meanwhile.
class LoggedWarnings {
public:
    // Qt takes a plain function pointer as its handler, so the lambda can capture nothing and
    // writes to a static list instead. The list is cleared first, or lines from an earlier test
    // would count. The handler does not look at the message type, and while it is installed
    // messages do not reach the previous one.
    LoggedWarnings() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            lines().push_back(text.toStdString());
        });
    }
    ~LoggedWarnings() { qInstallMessageHandler(previous_); }
    bool contains(const std::string& part) const {
        for (const auto& line : lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }

private:
    QtMessageHandler previous_;
};

// Each test gets a fresh runtime directory and a server on the socket path inside it. Nothing is
// served until the test calls listen(), so a test can first set up the folder or a stale socket.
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
        // Joined before anything is checked or returned, because the thread writes to locals of
        // this function. Even after a timeout it must be over before they go out of scope.
        thread.join();
        EXPECT_TRUE(answered) << "the client got no answer and did not give up within 10 s";
        return answer;
    }

    // Runs the bare peer, as another user when `uid` is given, serving the channel meanwhile.
    ProbeResult probe(const std::string& link, std::optional<uid_t> uid = std::nullopt) {
        // setpriv changes the user and then executes the rest of the words in its own place, so
        // the pid waited for below is the peer's and its exit status arrives unchanged.
        std::vector<std::string> words;
        if (uid) words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid),
                          "--clear-groups"};
        words.insert(words.end(), {QV_LINK_PEER_PROBE, path, link});
        // The pointers are taken only once `words` is complete: another insertion could move the
        // strings and leave them dangling. posix_spawn() needs the null pointer at the end.
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        ProbeResult result;
        runUntil([&] {
            int status = 0;
            // WNOHANG returns 0 while the process runs, which hands control back to the event
            // loop. A blocking wait would deadlock, since the peer waits for an answer that this
            // same thread has to serve.
            if (waitpid(pid, &status, WNOHANG) != pid) return false;
            // A killed process is told apart from one that exited, the way a shell does it:
            // SIGKILL, signal 9, gives 137.
            result = {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), true};
            return true;
        }, std::chrono::seconds(10));
        EXPECT_TRUE(result.finished) << "the probe did not end within 10 s";
        return result;
    }

    // The order of these members matters. The path is made from the directory and the server from
    // the path, and destruction runs backwards: the server goes first, while the list and the
    // refusal its callbacks use, and the directory its socket is in, still exist.
    TempDir runtime;
    std::string path = *LinkChannel::socketPath(runtime.str());
    std::vector<std::string> received;
    // Empty means each link is accepted; a text is the reason the sender gets back.
    std::optional<std::string> refusal;
    LinkChannelServer server{path, [this](const std::string&) { return refusal; },
                             [this](const std::string& link) { received.push_back(link); }};
};

// Without an absolute runtime directory there is no path at all: a missing, empty or relative one
// gives nothing, not some fallback elsewhere.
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
    // The mask drops the file type bits that st_mode also carries. lstat() does not follow a
    // symbolic link, so a link to a private folder would not pass for one.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    struct stat socket {};
    ASSERT_EQ(lstat(path.c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    // 077 selects the bits of group and others, so the owner's bits are left open here.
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

    // The server's callback reads this at each request, so the change applies to the next link
    // without a new listen().
    refusal = "Only claude: links are accepted.";
    const auto answer = sendFromClient("https://example.com");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
    EXPECT_EQ(answer->reason, "Only claude: links are accepted.");
}

TEST_F(LinkChannelTest, RequestOverTheLimitIsRefusedUnread) {
    ASSERT_TRUE(server.listen());
    // The prefix comes on top of the full limit, so this request is 9 bytes too long. The sender
    // must still get an answer that says no, not just a closed connection.
    const auto answer = sendFromClient("claude://" + std::string(LinkChannel::maximumRequest, 'a'));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
    EXPECT_TRUE(received.empty());
}

TEST_F(LinkChannelTest, NoAgentMeansNoAnswerAndALeftOverSocketIsReplaced) {
    // No one has called listen() yet, and the client has to come back with nothing instead of
    // waiting.
    EXPECT_EQ(sendFromClient("claude://x"), std::nullopt);

    // An agent that died left its socket behind: bound once, nobody listening.
    ASSERT_TRUE(LinkChannel::makePrivateFolder(fs::path(path).parent_path().string()));
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound Unix socket leaves its name in the file system. A connect to that name is
    // refused, which is how a dead owner differs from a live one.
    close(stale);
    EXPECT_EQ(sendFromClient("claude://x"), std::nullopt);

    // The same call must replace the dead socket here and yet leave the live one alone when
    // `second` tries further down.
    ASSERT_TRUE(server.listen());
    const auto answer = sendFromClient("claude://x");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->accepted);

    // A second agent does not take the first one's place.
    LinkChannelServer second(path, [](const std::string&) { return std::nullopt; }, [](const std::string&) {});
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(sendFromClient("claude://y"));
    EXPECT_EQ(received, (std::vector<std::string>{"claude://x", "claude://y"}));
}

TEST_F(LinkChannelTest, FolderOthersMayUseIsNeitherServedNorTrusted) {
    const std::string folder = fs::path(path).parent_path().string();
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The mode given to mkdir() is cut by the umask, so chmod() sets the exact bits. Read and
    // search rights for others, with no write, are already enough for listen() to fail.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_FALSE(server.listen());

    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ASSERT_TRUE(server.listen());
    ASSERT_EQ(chmod(folder.c_str(), 0733), 0);  // anyone could now put a socket of theirs here
    // The server has been listening since before the mode changed, so this covers a folder opened
    // up during a run, when the check made by listen() is long past.
    EXPECT_EQ(sendFromClient("claude://x"), std::nullopt);
    EXPECT_TRUE(received.empty());
}

TEST_F(LinkChannelTest, AnotherUserCannotHandALink) {
    if (geteuid() != 0) GTEST_SKIP() << "running a peer as a second user needs root";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(server.listen());
    // Opens the outer directory to everyone, so that what stops the second user below is the
    // private folder itself and not the temporary directory around it.
    ASSERT_EQ(chmod(runtime.str().c_str(), 0755), 0);

    // The bare peer works for the owner.
    const ProbeResult own = probe("claude://own");
    // Shows that the peer gets through when nothing stands in its way; without this, the failures
    // below could come from a broken peer.
    EXPECT_EQ(own.status, 0);

    // Another user cannot even reach the socket through the private folder...
    EXPECT_EQ(probe("claude://other", nobody).status, 3);

    // ...and were the folder and socket opened to everyone, the owner check drops the peer.
    ASSERT_EQ(chmod(fs::path(path).parent_path().c_str(), 0777), 0);
    // Connecting to a Unix socket needs write permission on the socket as well as search
    // permission on its folder, so both modes have to change before the kernel lets the peer in.
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    EXPECT_EQ(probe("claude://other", nobody).status, 4);
    // One and not two: the first attempt failed in connect() and never reached the server.
    EXPECT_EQ(server.refusedPeers(), 1);
    EXPECT_EQ(received, std::vector<std::string>{"claude://own"});
}

// What a sender does after its request.
enum class SenderThen { leavesAtOnce, confirms, closes, waitsSilently };

// `taken` says whether the link must reach the server's second callback.
struct SenderCase {
    const char* name;
    SenderThen then;
    bool taken;
};

void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.name; }

class LinkChannelSenderTest : public LinkChannelTest, public ::testing::WithParamInterface<SenderCase> {};

// The exchange has three steps: the request, "ready" from the server, "go" from the sender. Each
// case breaks off at another point, and only the full exchange may deliver the link.
TEST_P(LinkChannelSenderTest, ALinkIsTakenOnlyOnceItsSenderHasConfirmedIt) {
    const SenderCase& c = GetParam();
    ASSERT_TRUE(server.listen());
    LoggedWarnings warnings;
    RawPeer peer(path);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.request("claude://x"));
    if (c.then == SenderThen::leavesAtOnce) {
        // Bytes sent before a close stay readable, so the server can still receive a whole request
        // from a sender that is gone. A complete request alone is therefore no proof that someone
        // is waiting.
        peer.close();  // as one that gave up while the agent did not run
    } else {
        ASSERT_TRUE(runUntil([&] { return peer.heard() == LinkChannel::ready; }));
        EXPECT_TRUE(received.empty()) << "taken before its sender confirmed it";
    }
    if (c.then == SenderThen::confirms) {
        EXPECT_TRUE(peer.say(LinkChannel::go));
    }
    if (c.then == SenderThen::closes) peer.close();
    // Waits for either outcome, whichever the case expects, so a wrong one shows up in the
    // comparison below and not as a timeout.
    ASSERT_TRUE(runUntil([&] { return !received.empty() || warnings.contains("a claude: link was dropped"); }));
    // Once the connection is closed nothing more can be delivered through it, which makes the
    // following counts final.
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 0; }));

    EXPECT_EQ(received, c.taken ? std::vector<std::string>{"claude://x"} : std::vector<std::string>{});
    EXPECT_EQ(warnings.contains("a claude: link was dropped"), !c.taken);
    // Too late: the agent no longer listens, and the sender learns so from the failed write.
    if (c.then == SenderThen::waitsSilently) {
        EXPECT_FALSE(peer.say(LinkChannel::go));
    }
    // Checked again after the late "go", which must not have changed anything.
    EXPECT_EQ(received.size(), c.taken ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Senders, LinkChannelSenderTest,
                         ::testing::Values(SenderCase{"leavesBeforeTheAnswer", SenderThen::leavesAtOnce, false},
                                           SenderCase{"confirms", SenderThen::confirms, true},
                                           SenderCase{"givesUp", SenderThen::closes, false},
                                           SenderCase{"neverConfirms", SenderThen::waitsSilently, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkChannelTest, ManyIdleConnectionsLeaveDescriptorsToSpareAndTheChannelOpen) {
    // There are more connections than descriptors, 300 against 256, so the server cannot pass by
    // simply holding them all.
    constexpr int soft = 256;
    constexpr int idle = 300;
    DescriptorLimit limit(soft);
    ASSERT_TRUE(limit.ok);
    ASSERT_TRUE(server.listen());

    // Another process opens them all and holds them until told to let go.
    int told[2], done[2];
    // `done` brings the child's 'y' or 'n' back. `told` carries no data: closing its write end is
    // the signal. The child must close its own copy of that end, or its read would never see the
    // end of the file.
    ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    // A separate process has its own descriptor table, so its 300 sockets do not count against the
    // limit under test.
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(told[1]);
        ::close(done[0]);
        // The child inherits the lowered limit of 256, too few for its 300 sockets, so it raises
        // its own to the hard limit.
        rlimit raised{};
        getrlimit(RLIMIT_NOFILE, &raised);
        raised.rlim_cur = raised.rlim_max;
        setrlimit(RLIMIT_NOFILE, &raised);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        int opened = 0;
        // The sockets are left open on purpose; they close when the child exits.
        for (int i = 0; i < idle; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ++opened;
        }
        const char result = opened == idle ? 'y' : 'n';
        (void)!::write(done[1], &result, 1);
        char ignored;
        (void)!::read(told[0], &ignored, 1);
        // _exit() runs no destructors, so the child does not tear down its copy of the fixture,
        // with the temporary directory the parent still uses.
        _exit(0);
    }
    ::close(told[0]);
    ::close(done[1]);
    char result = 0;
    // The poll has no timeout, so the event loop keeps running between tries. It must: once the
    // listen queue is full, the child's connect() blocks until the server accepts.
    const bool connected = runUntil([&] {
        pollfd entry{done[0], POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && ::read(done[0], &result, 1) == 1;
    }, std::chrono::seconds(20));
    EXPECT_TRUE(connected && result == 'y') << "the channel stopped taking connections";

    EXPECT_TRUE(server.isListening());
    EXPECT_LE(server.openConnections(), LinkChannelServer::maximumConnections);
    // The descriptors a scan of the process table needs are there.
    std::vector<int> spare;
    // Half of the reserve is opened and held all at once; a single -1 among them means the server
    // has used up the room it should leave.
    for (int i = 0; i < LinkChannelServer::reserveDescriptors / 2; ++i)
        spare.push_back(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(std::count(spare.begin(), spare.end(), -1), 0);
    for (const int fd : spare) ::close(fd);

    // Once the idle ones have had their time, a link gets through while they are still held.
    EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
    const auto answer = sendFromClient("claude://after");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->accepted);
    EXPECT_EQ(received, std::vector<std::string>{"claude://after"});

    ::close(told[1]);
    ::close(done[0]);
    int status = 0;
    // This blocks until the child exits, so it has to follow the closing of `told`; before that
    // the child is still in its read.
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
}

TEST_F(LinkChannelTest, AnAcceptWithoutDescriptorsWaitsAndTakesTheConnectionLater) {
#if QV_UBSAN_VPTR_CHECK
    // The check reads an object's type by probing memory through a pipe it makes then, which
    // fails while every descriptor is taken, and it reports every object as of the wrong type.
    // No descriptor can be left free for it: accept takes the lowest free one just the same.
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's vptr check needs descriptors of its own, and this test "
                    "takes every one (it runs in the build without the sanitizers)";
#endif
    ASSERT_TRUE(server.listen());
    LoggedWarnings warnings;
    DescriptorLimit limit(128);
    ASSERT_TRUE(limit.ok);
    std::vector<std::string> words = {QV_LINK_PEER_PROBE, path, "claude://late"};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<int> filler;
    // Takes each descriptor left under the limit. EMFILE afterwards proves that the loop stopped
    // at the limit and not for another reason.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ::close(filler.back());  // for posix_spawn's own use
    filler.pop_back();
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Takes the freed slot back before the event loop runs again, so the server finds no
    // descriptor when it tries to accept the waiting connection.
    filler.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));

    EXPECT_TRUE(runUntil([&] { return warnings.contains("cannot take a connection"); }))
        << "the failed accept was not noticed";
    // With room again, the server has to pick up the connection that is still queued; the peer
    // does not connect a second time.
    for (const int fd : filler) ::close(fd);

    int status = -1;
    EXPECT_TRUE(runUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(received, std::vector<std::string>{"claude://late"});
    EXPECT_TRUE(server.isListening());
    EXPECT_TRUE(warnings.contains("takes connections again"));
}

}  // namespace
}  // namespace qv::test
