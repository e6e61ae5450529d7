#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>

#include <functional>

namespace qv::test {

// Lets queued work and sheet completions run.
inline void processEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 2000) {
    return QTest::qWaitFor(condition, milliseconds);
}

// Colours compared on 8-bit channels, with room for antialiasing and premultiplication.
inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

}  // namespace qv::test
