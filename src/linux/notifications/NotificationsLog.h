#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.notifications": desktop notifications. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(notificationsLog)
}  // namespace qv
