#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace qv::test {

// Deletes the application once the tests are over, before the program's static objects go:
// an application destroyed among them finds Qt's own statics (Qt 6.8's network ones) gone
// first, and crashes the program on its way out.
class ApplicationTeardown : public ::testing::Environment {
public:
    explicit ApplicationTeardown(QCoreApplication*& app) : app_(app) {}
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QCoreApplication*& app_;
};

// The Qt application the backends need for their socket notifiers and timers; made
// once per test program.
inline QCoreApplication& coreApplication() {
    static int argc = 1;
    static char name[] = "qv_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = nullptr;
    if (!app) {
        app = new QCoreApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new ApplicationTeardown(app));
    }
    return *app;
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool runUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    coreApplication();
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // Sleeps in the event loop until something arrives or 10 ms have passed.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for a while, to let late (unwanted) events arrive.
inline void runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

}  // namespace qv::test
