// A bare peer of the link channel that checks nothing itself, so a test can see what the
// agent's end does with it:
//   link_peer_probe <socket> <link>
// It confirms a link the agent will take. Exit status: 0 with the answer on standard output;
// 3 when the connection was refused (the reason on standard error); 4 when the other end
// closed without an answer.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string path = argv[1];
    const std::string link = argv[2];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
        return 3;
    }
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(link.size()));
    std::string request(reinterpret_cast<const char*>(&length), sizeof length);
    request += link;
    (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[256];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(got));
        if (reply == "ready") (void)send(fd, "go", 2, MSG_NOSIGNAL);  // the link is to be handed on
    }
    close(fd);
    if (reply.empty()) return 4;
    std::fputs(reply.c_str(), stdout);
    return 0;
}
