/*
 * Checks how the home and configuration folders are found from the environment, with the password
 * database as the fallback. The tests change HOME and XDG_CONFIG_HOME of the whole process, so the
 * fixture and ScopedEnv put the former values back afterwards. Expected homes of real accounts are
 * read straight from /etc/passwd by passwdHome(), so the code is not compared with itself.
 */
#include "linux/system/SystemHomeDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// The home directory field of a user's line in /etc/passwd, read independently of the C library.
std::optional<std::string> passwdHome(const std::function<bool(const std::vector<std::string>&)>& matches) {
    std::ifstream passwd("/etc/passwd");
    std::string line;
    while (std::getline(passwd, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, ':');) fields.push_back(field);
        // In root:x:0:0:root:/root:/bin/sh, field 0 is the name, field 2 the user id and field 5
        // the home, here /root. Shorter lines are skipped before matches() sees them, so it may
        // index up to 5.
        if (fields.size() >= 6 && matches(fields)) return fields[5];
    }
    return std::nullopt;
}

class HomeEnv : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string, because the pointer from getenv() may not stay valid once the
        // variable is changed.
        if (const char* home = std::getenv("HOME")) saved_ = home;
    }
    void TearDown() override {
        // An empty optional means that HOME was not set at all, which differs from being set to an
        // empty text.
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::optional<std::string> saved_;
};

using SystemHomeDirectoryTest = HomeEnv;

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // A null value unsets the variable. Only the name's pointer is kept, so the name must outlive
    // this object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(SystemHomeDirectoryTest, ConfigHomeIsAnAbsoluteXdgConfigHomeElseDotConfig) {
    ::setenv("HOME", "/home/u", 1);
    {
        ScopedEnv env("XDG_CONFIG_HOME", "/xdg/config/");
        EXPECT_EQ(SystemHomeDirectory().configHome(), "/xdg/config");
    }
    // The cast gives the null pointer the same type as the literals, which the braced list needs
    // to deduce its element type.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnv env("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(SystemHomeDirectory().configHome(), "/home/u/.config") << (unusable ? unusable : "unset");
    }
}

TEST_F(SystemHomeDirectoryTest, CurrentUserHomeComesFromHomeWithoutTrailingSlash) {
    ::setenv("HOME", "/somewhere/else//", 1);
    EXPECT_EQ(SystemHomeDirectory().currentUserHome(), "/somewhere/else");
    ::setenv("HOME", "/", 1);
    // Here the slash is the whole path, so removing it as a trailing one would leave nothing.
    EXPECT_EQ(SystemHomeDirectory().currentUserHome(), "/");
}

TEST_F(SystemHomeDirectoryTest, WithoutHomeTheCurrentUserComesFromThePasswordDatabase) {
    const std::string uid = std::to_string(::getuid());
    const auto expected = passwdHome([&](const auto& fields) { return fields[2] == uid; });
    // Accounts may come from another source, such as a network directory, and then there is
    // nothing to compare with.
    if (!expected) GTEST_SKIP() << "the current user is not listed in /etc/passwd";
    for (const char* unusable : {static_cast<const char*>(nullptr), ""}) {
        if (unusable)
            ::setenv("HOME", unusable, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(SystemHomeDirectory().currentUserHome(), *expected);
    }
}

TEST_F(SystemHomeDirectoryTest, HomeOfNamedUsers) {
    const auto rootHome = passwdHome([](const auto& fields) { return fields[0] == "root"; });
    ASSERT_TRUE(rootHome.has_value());
    EXPECT_EQ(SystemHomeDirectory().homeOfUser("root"), *rootHome);
    EXPECT_EQ(SystemHomeDirectory().homeOfUser("qv-no-such-user"), std::nullopt);
    EXPECT_EQ(SystemHomeDirectory().homeOfUser(""), std::nullopt);
}

}  // namespace
}  // namespace qv::test
