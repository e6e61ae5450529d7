#include "app/FetchUrlCommand.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "linux/network/QtUrlLoader.h"

namespace qv::FetchUrlCommand {

namespace {

constexpr std::string_view option = "--fetch-url";

bool writeAll(const std::string& data) {
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t got = ::write(STDOUT_FILENO, data.data() + written, data.size() - written);
        if (got < 0) return false;
        written += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool isRequested(int argc, char** argv) { return argc >= 2 && argv[1] == option; }

int run(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillvesper --fetch-url URL\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QtUrlLoader loader;
    int status = 1;
    loader.get(argv[2], [&status](std::optional<std::string> body) {
        status = body && writeAll(*body) ? 0 : 1;
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    return status;
}

std::string program() {
    // This very executable, through the kernel's link to it: it still starts the program that
    // runs when an update has replaced or removed the file meanwhile.
    return "/proc/self/exe";
}

std::vector<std::string> arguments() { return {std::string(option)}; }

}  // namespace qv::FetchUrlCommand
