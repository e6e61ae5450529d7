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
// An address it does not fetch, or no address: told at once.
constexpr int refusedStatus = 2;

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
        return refusedStatus;
    }
    if (!QtUrlLoader::fetches(argv[2])) {
        std::fprintf(stderr, "quillvesper: %s is not an http or https address; nothing was fetched\n", argv[2]);
        return refusedStatus;
    }
    QCoreApplication app(argc, argv);
    QtUrlLoader loader;
    std::optional<int> status;
    loader.get(argv[2], [&status](std::optional<std::string> body) {
        status = body && writeAll(*body) ? 0 : 1;
        QCoreApplication::exit(*status);
    });
    // A completion that came inside get() asked the loop to end before it ran.
    if (!status) QCoreApplication::exec();
    return status.value_or(1);
}

std::string program() {
    // This very executable, through the kernel's link to it: it still starts the program that
    // runs when an update has replaced or removed the file meanwhile.
    return "/proc/self/exe";
}

std::vector<std::string> arguments() { return {std::string(option)}; }

}  // namespace qv::FetchUrlCommand
