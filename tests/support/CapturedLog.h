/*
 * Swaps Qt's process-wide message handler for one that appends to a single shared list, and puts
 * the earlier handler back on destruction.
 */
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qv::test {

// The messages logged while it lives, each as "<category>: <message>".
class CapturedLog {
public:
    CapturedLog() { previous_ = qInstallMessageHandler(&CapturedLog::record); }
    ~CapturedLog() {
        qInstallMessageHandler(previous_);
        lines().clear();
        // Filter rules are process-wide too, so rules set during the capture would otherwise
        // outlive it.
        QLoggingCategory::setFilterRules(QString());
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Static because Qt calls a plain function pointer, which carries no object.
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message) {
        lines() << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace qv::test
