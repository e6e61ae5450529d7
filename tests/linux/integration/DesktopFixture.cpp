/*
 * Gives each test a home directory of its own, with an install in it, and runs the agent's real
 * backends against that install. The constructor lays everything out and points the environment
 * there, SetUp checks that the agent found the right program, and TearDown kills and reaps what is
 * left. Processes are recognised through /proc by the home's path in their program or command
 * line, so a program has to run from inside the home to be found. Copies started outside the agent
 * are also kept in outside_, since the test itself must wait for them.
 */
#include "DesktopFixture.h"
#include "tests/support/SystemFiles.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qv::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Reads to the end of the stream without asking for a size, as files in /proc report a size of
// zero. A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parent and state of a process from /proc/<pid>/stat.
struct ProcessStat {
    pid_t parent = 0;
    char state = '?';
};

std::optional<ProcessStat> statOf(pid_t pid) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The program's name stands in parentheses and may itself hold spaces and parentheses, so the
    // last ") " ends it. In "42 (a) b) S 7" that is at index 8, and the rest reads as state S and
    // parent 7. A process that is gone has no text and gives nullopt.
    const auto close = text.rfind(") ");
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    ProcessStat stat;
    rest >> stat.state >> stat.parent;
    return stat;
}

// A snapshot: a process may end before the caller looks at it, so what is read about a pid
// afterwards may be missing.
std::vector<pid_t> allPids() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Entries of /proc that are not processes, such as "self" and "meminfo", have other
        // characters than digits.
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::stoi(name));
    }
    return pids;
}

// A zombie stays in /proc until its parent waits for it, so a pid found here is a child that has
// ended and was not reaped.
std::vector<pid_t> zombieChildren() {
    std::vector<pid_t> zombies;
    for (const pid_t pid : allPids()) {
        const auto stat = statOf(pid);
        if (stat && stat->parent == getpid() && stat->state == 'Z') zombies.push_back(pid);
    }
    return zombies;
}

// Debian's Chromium as a program of this test alone, so that the Chromium of another test
// running at the same time (of this build or another) is neither seen nor signalled: the
// program itself is linked (or else copied) under <home>/root/usr/lib/chromium, the files
// beside it are linked to Debian's, and Debian's wrapper is copied to start it from there.
// Returns the copied wrapper; empty when it could not be done.
std::string installChromium(const std::string& home) {
    const fs::path debian = "/usr/lib/chromium";
    const fs::path own = home + "/root/usr/lib/chromium";
    std::error_code error;
    fs::create_directories(own, error);
    for (const auto& entry : fs::directory_iterator(debian, error)) {
        const fs::path target = own / entry.path().filename();
        // The program must not be a symbolic link: /proc/<pid>/exe would then name Debian's file,
        // and the process would no longer be told apart by the home's path.
        if (entry.path().filename() != "chromium") {
            // A hard link saves copying the large program, but cannot cross file systems; then a
            // copy is made.
            fs::create_symlink(entry.path(), target, error);
        } else if (fs::create_hard_link(entry.path(), target, error); error) {
            error.clear();
            fs::copy_file(entry.path(), target, error);
        }
        if (error) return "";
    }
    std::string script = readFile("/usr/bin/chromium");
    const std::string libdir = "LIBDIR=/usr/lib/$APPNAME";
    const auto at = script.find(libdir);
    // Without this line the copied wrapper could not be pointed at the test's own program, so the
    // install counts as failed.
    if (at == std::string::npos) return "";
    // $APPNAME stays outside the single quotes for the shell to expand. With the home /tmp/a the
    // line reads LIBDIR='/tmp/a/root/usr/lib'/$APPNAME.
    script.replace(at, libdir.size(), "LIBDIR='" + own.parent_path().string() + "'/$APPNAME");
    const std::string wrapper = home + "/root/usr/bin/chromium";
    fs::create_directories(fs::path(wrapper).parent_path(), error);
    std::ofstream(wrapper) << script;
    fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, error);
    return error ? "" : wrapper;
}

// Lays the stand-in out in the layout; returns the path a user starts it by.
std::string install(Layout layout, const std::string& home) {
    if (layout == Layout::chromium) {
        const std::string debianWrapper = installChromium(home);
        if (debianWrapper.empty()) return "";
        // The wrapper written here ends in exec, so Debian's wrapper takes over its pid and no
        // shell stays behind waiting.
        const std::string wrapper = home + "/.nix-profile/bin/claude-desktop";
        fs::create_directories(fs::path(wrapper).parent_path());
        // Chromium's sandbox refuses to run as root. Without a session bus it starts none
        // of the desktop's services (notifications, accessibility) that would outlive the test.
        std::ofstream(wrapper) << "#!/bin/sh\n"
                                  "if [ \"$(id -u)\" = 0 ]; then set -- --no-sandbox \"$@\"; fi\n"
                                  "export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1\n"
                                  "exec '" << debianWrapper << "' --no-first-run --password-store=basic \"$@\"\n";
        fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        return wrapper;
    }
    const std::string command = std::string("'") + QV_STANDIN_INSTALL + "' " + layoutName(layout) + " '" +
                                QV_STANDIN_BUNDLE + "/Contents/MacOS/Claude' '" + home + "/root' '" + home + "'";
    // Only the script's standard output is collected, and its trailing newlines are cut so that it
    // can serve as a path. If the shell cannot be started the result is empty, which SetUp
    // reports.
    std::string printed;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, out)) printed += buffer;
        ::pclose(out);
    }
    while (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed;
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::map<std::string, std::optional<std::string>> values) {
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before the variable changes, as getenv's pointer may not outlive
        // setenv. An unset variable is kept as nullopt, so that it is later unset again and not
        // left empty.
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

// The name is also an argument of the install script, so a changed string must be changed there
// too.
std::string layoutName(Layout layout) {
    switch (layout) {
    case Layout::package: return "package";
    case Layout::launcher: return "launcher";
    case Layout::appImage: return "appimage";
    case Layout::bundle: return "bundle";
    case Layout::chromium: return "chromium";
    }
    return "";
}

// Members are built in the order the class declares them. The environment is therefore set before
// install() runs and before the backends exist, and it is restored only after they are destroyed.
// A failed install just leaves launchPath_ empty here, because a constructor cannot use ASSERT;
// SetUp checks it.
DesktopTest::DesktopTest(Layout layout)
    : application_(coreApplication()),
      layout_(layout),
      homePath_(home_.str()),
      // A stand-in that somehow escapes every clean-up still ends within two minutes. An
      // image's mounts are made inside the test's home.
      environment_({{"HOME", homePath_},
                    {"CLAUDE_CONFIG_DIR", std::nullopt},
                    {"XDG_CONFIG_HOME", std::nullopt},
                    {"TMPDIR", homePath_ + "/tmp"},
                    {"QV_STANDIN_MAX_SECONDS", "120"}}),
      launchPath_(install(layout, homePath_)),
      defaults(home_.path() / ".config" / "quillvesper" / "defaults.json"),
      workspace(x, launcher),
      accessibility(x),
      store(homeDirectory, systemFiles()),
      claude(ClaudeControlPorts{defaults, homeDirectory, processes, launcher, workspace, accessibility, mainQueue,
                                openPanel, alerts, app, systemFiles()},
             {nullptr, &lockWatch}, homePath_ + "/root") {}

DesktopTest::~DesktopTest() = default;

// A failed ASSERT here skips the test's body, but TearDown still runs.
void DesktopTest::SetUp() {
    ASSERT_TRUE(x.isConnected()) << "no X server; run under the virtual desktop";
    ASSERT_TRUE(observer.isConnected());
    fs::create_directories(homePath_ + "/tmp");
    ASSERT_FALSE(launchPath_.empty()) << "the stand-in could not be laid out as " << layoutName(layout_);
    // Found where a user's install lies, not through a remembered path.
    EXPECT_EQ(claude.appPath(), launchPath_);
    // For an AppImage both sides must be empty, as its program has no fixed place.
    ASSERT_EQ(claude.binaryPath(), binary());
    // Comparing two truths checks both directions: this kind for the launcher layout, and for no
    // other layout.
    ASSERT_EQ(claude.installation().kind == InstallationKind::forkingLauncher, layout_ == Layout::launcher);
    ASSERT_EQ(claude.installation().kind == InstallationKind::appImage, layout_ == Layout::appImage);
}

std::string DesktopTest::binary() const {
    switch (layout_) {
    case Layout::package: return homePath_ + "/root/usr/lib/claude-desktop/claude-desktop";
    case Layout::launcher: return homePath_ + "/root/usr/lib/claude-desktop-unofficial/claude-desktop";
    case Layout::appImage: return "";
    // The launch path of a bundle is its directory, so the program is named below it.
    case Layout::bundle: return launchPath_ + "/Contents/MacOS/Claude";
    case Layout::chromium: return homePath_ + "/root/usr/lib/chromium/chromium";
    }
    return "";
}

void DesktopTest::TearDown() {
    endLeftovers();
    EXPECT_TRUE(openPanel.shown.empty()) << "the agent asked where Claude is";
}

void DesktopTest::endLeftovers() {
    // Whatever the test left running (also when it failed half-way) is ended here.
    for (const pid_t pid : processesOfInstall()) kill(pid, SIGKILL);
    // These are children not yet waited for, so their pids cannot have passed to other processes.
    // SIGKILL cannot be caught, which keeps the blocking waitpid short.
    for (const pid_t pid : outside_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    outside_.clear();
    const bool reaped = runUntil(
        [&] {
            // The launcher's own children are reaped through it, so that its list of children
            // empties too.
            launcher.reapExited();
            return launcher.children().empty() && processesOfInstall().empty();
        },
        5s);
    EXPECT_TRUE(reaped) << "the stand-in's processes did not end";
    // processesOfInstall() cannot see zombies, which have neither a program link nor a command
    // line left, so they are looked for separately.
    const auto zombies = zombieChildren();
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(zombies.empty()) << zombies.size() << " zombie children left, the first " << zombies.front();
}

std::vector<pid_t> DesktopTest::processesOfInstall() const {
    std::vector<pid_t> found;
    // The slash at the end keeps the home /tmp/a1 from matching paths in /tmp/a12.
    const std::string inHome = homePath_ + "/";
    for (const pid_t pid : allPids()) {
        // endLeftovers() kills what this returns, so the test process itself must not be in it.
        if (pid == getpid()) continue;
        std::error_code error;
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        // A launcher shell runs /usr/bin/bash, but names its script in the home.
        if ((!error && exe.string().starts_with(inHome)) ||
            readFile("/proc/" + std::to_string(pid) + "/cmdline").find(inHome) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

ResolvedProfile DesktopTest::createProfile(const std::string& name, const std::string& codeDir,
                                           const std::string& appDir) {
    return store.create(name, codeDir, appDir);
}

void DesktopTest::control(const std::string& dataDir, const std::string& file, const std::string& content) {
    fs::create_directories(dataDir);
    // Replaces an earlier file of that name; empty content still creates the file.
    std::ofstream(fs::path(dataDir) / file) << content;
}

std::optional<nlohmann::json> DesktopTest::record(const std::string& dataDir) {
    std::ifstream in(fs::path(dataDir) / "standin.json");
    if (!in) return std::nullopt;
    // Parsing without exceptions lets a half-written record count as absent, so that a waiting
    // caller simply tries again.
    nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

nlohmann::json DesktopTest::waitForRecord(const std::string& dataDir,
                                          const std::function<bool(const nlohmann::json&)>& condition,
                                          std::chrono::milliseconds timeout) {
    // Kept outside the loop so that a timeout can show the last record seen. The failure does not
    // end the test: the caller then gets that record, or an empty object if there was none.
    std::optional<nlohmann::json> last;
    runUntil(
        [&] {
            last = record(dataDir);
            return last && condition(*last);
        },
        timeout);
    EXPECT_TRUE(last && condition(*last)) << "stand-in record in " << dataDir << ": "
                                          << (last ? last->dump() : std::string("none"));
    return last.value_or(nlohmann::json::object());
}

xcb_window_t DesktopTest::waitForManagedWindow(const std::string& dataDir) {
    const auto json = waitForRecord(dataDir, [](const nlohmann::json& r) { return r.value("window", nlohmann::json()).is_number(); });
    // waitForRecord() also returns after a timeout, so the window must be checked again before it
    // is read.
    if (!json.contains("window") || !json["window"].is_number()) return XCB_NONE;
    const auto window = json["window"].get<xcb_window_t>();
    const bool managed = runUntil(
        [&] {
            const auto clients = observer.clientList();
            return std::find(clients.begin(), clients.end(), window) != clients.end();
        },
        5s);
    EXPECT_TRUE(managed) << "window " << window << " never appeared in _NET_CLIENT_LIST";
    return window;
}

pid_t DesktopTest::startOutsideAgent(const std::vector<std::string>& arguments) {
    // A bundle's launch path is a directory and cannot be executed, so its program is started
    // directly.
    std::vector<std::string> argv = {layout_ == Layout::bundle ? binary() : launchPath_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, which must not change until the process is
    // spawned.
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0) return 0;
    // Remembered so that endLeftovers() waits for it if the test does not. A failed start returns
    // 0 and is not recorded.
    outside_.push_back(pid);
    return pid;
}

void DesktopTest::quitOutsideCopy(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // The pid is free for reuse once waited for, so endLeftovers() must not signal it again.
    std::erase(outside_, pid);
}

// Arguments are normally separated by zero bytes, so "/a/c" with "--x" gives two strings and
// false. Rewritten as "/a/c --x" followed by zeros, it gives one string and true.
bool DesktopTest::isRewritten(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    const std::string program = fs::read_symlink(proc + "/exe", error).string();
    std::ifstream in(proc + "/cmdline", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::vector<std::string> strings;
    std::istringstream split(bytes.str());
    for (std::string part; std::getline(split, part, '\0');)
        if (!part.empty()) strings.push_back(part);
    // An unreadable link leaves program empty, which any string starts with, hence the test of
    // error. The space or end after the path keeps "/a/cd" from passing for "/a/c".
    return !error && strings.size() == 1 && strings[0].starts_with(program) &&
           (strings[0].size() == program.size() || strings[0][program.size()] == ' ');
}

// A zombie still has its pid and its /proc entry, but counts as ended.
bool DesktopTest::isAlive(pid_t pid) {
    const auto stat = statOf(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
}

namespace {

std::map<std::string, std::string> parseEnvironment(const std::string& block) {
    std::map<std::string, std::string> result;
    std::istringstream in(block);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        // Only the first equals sign separates: "A=b=c" gives A the value "b=c". An entry without
        // one is left out.
        const auto equals = entry.find('=');
        if (equals != std::string::npos) result[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return result;
}

}  // namespace

// The kernel shows the environment the program was started with, not later changes by setenv. A
// process that is gone gives an empty map.
std::map<std::string, std::string> DesktopTest::environmentOf(pid_t pid) {
    return parseEnvironment(readFile("/proc/" + std::to_string(pid) + "/environ"));
}

// Goes through environ and not /proc/self/environ, which would miss what ScopedEnvironment has set
// since the start.
std::map<std::string, std::string> DesktopTest::ownEnvironment() {
    std::string block;
    for (char** entry = environ; *entry; ++entry) block.append(*entry).push_back('\0');
    return parseEnvironment(block);
}

}  // namespace qv::test
