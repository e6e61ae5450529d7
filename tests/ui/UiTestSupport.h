#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeySequence>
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

// A label's text as a menu or button draws it: a single '&' marks the next character as the
// mnemonic and is not drawn, "&&" is drawn as '&'. Empty when the label has a mnemonic at all,
// so a label that would underline a letter or answer to Alt never reads as written.
inline QString shownWithoutMnemonic(const QString& label) {
    if (!QKeySequence::mnemonic(label).isEmpty()) return {};
    QString shown;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&') && i + 1 < label.size()) ++i;
        shown += label[i];
    }
    return shown;
}

// Names a person may give a profile, where '&' must read as written.
inline const QStringList& namesWithAmpersands() {
    static const QStringList names{QStringLiteral("R&D"), QStringLiteral("a&&b"), QStringLiteral("&"),
                                   QStringLiteral("Tom & Jerry"), QStringLiteral("end&")};
    return names;
}

}  // namespace qv::test
