#include "StandInLock.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace qv::standin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view handoverPrefix = "SingletonHandover-";

std::string hostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// The pid a lock target names, when it is of this host.
std::optional<int> holderOf(const std::string& target) {
    const std::string host = hostName();
    if (target.size() <= host.size() + 1 || !target.starts_with(host) || target[host.size()] != '-') return std::nullopt;
    int pid = 0;
    const char* first = target.data() + host.size() + 1;
    const char* last = target.data() + target.size();
    const auto [rest, error] = std::from_chars(first, last, pid);
    if (error != std::errc{} || rest != last || pid <= 0) return std::nullopt;
    return pid;
}

bool isAlive(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

StandInLock::StandInLock(fs::path dataDir)
    : dataDir_(std::move(dataDir)), link_(dataDir_ / "SingletonLock"), target_(hostName() + "-" + std::to_string(getpid())) {}

StandInLock::~StandInLock() {
    std::error_code error;
    if (held_ && fs::read_symlink(link_, error).string() == target_) fs::remove(link_, error);
}

std::optional<int> StandInLock::acquire() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (symlink(target_.c_str(), link_.c_str()) == 0) {
            held_ = true;
            return std::nullopt;
        }
        std::error_code error;
        const auto holder = holderOf(fs::read_symlink(link_, error).string());
        if (!error && holder && *holder != getpid() && isAlive(*holder)) return holder;
        fs::remove(link_, error);  // stale
    }
    return std::nullopt;
}

bool StandInLock::handOver(int holder, const std::vector<std::string>& arguments) const {
    const fs::path file = dataDir_ / (std::string(handoverPrefix) + std::to_string(getpid()));
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& argument : arguments) out << argument << '\0';
        if (!out) return false;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    return !error && kill(holder, SIGUSR2) == 0;
}

std::vector<std::vector<std::string>> StandInLock::takeHandovers() const {
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code error;
    for (fs::directory_iterator it(dataDir_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(handoverPrefix) && !name.ends_with(".tmp"))
            files.emplace_back(fs::last_write_time(it->path(), error), it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> handovers;
    for (const auto& [time, path] : files) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> arguments;
        for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
        handovers.push_back(std::move(arguments));
        fs::remove(path, error);
    }
    return handovers;
}

}  // namespace qv::standin
