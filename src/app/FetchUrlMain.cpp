// quillvesper-fetch-url URL: the update check's download, in a process of its own so that the
// agent never maps Qt Network. One GET over QtUrlLoader; the body goes to standard output, and
// the exit status is 0 when the server answered with success, 1 otherwise, 2 at once for an
// address it does not fetch. No display needed.
#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "linux/network/QtUrlLoader.h"

namespace {

bool writeAll(const std::string& data) {
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t got = ::write(STDOUT_FILENO, data.data() + written, data.size() - written);
        if (got < 0) return false;
        written += static_cast<std::size_t>(got);
    }
    return true;
}

// An address it does not fetch, or no address: told at once.
constexpr int refusedStatus = 2;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillvesper-fetch-url URL\n");
        return refusedStatus;
    }
    if (!qv::QtUrlLoader::fetches(argv[1])) {
        std::fprintf(stderr, "quillvesper: %s is not an http or https address; nothing was fetched\n", argv[1]);
        return refusedStatus;
    }
    QCoreApplication app(argc, argv);
    qv::QtUrlLoader loader;
    std::optional<int> status;
    loader.get(argv[1], [&status](std::optional<std::string> body) {
        status = body && writeAll(*body) ? 0 : 1;
        QCoreApplication::exit(*status);
    });
    // A completion that came inside get() asked the loop to end before it ran.
    if (!status) QCoreApplication::exec();
    return status.value_or(1);
}
