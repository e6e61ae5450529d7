// quillvesper-fetch-url URL: the update check's download, in a process of its own so that the
// agent never maps Qt Network. One GET over QtUrlLoader; the body goes to standard output, and
// the exit status is 0 when the server answered with success, 1 otherwise. No display needed.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillvesper-fetch-url URL\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    qv::QtUrlLoader loader;
    int status = 1;
    loader.get(argv[1], [&status](std::optional<std::string> body) {
        status = body && writeAll(*body) ? 0 : 1;
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    return status;
}
