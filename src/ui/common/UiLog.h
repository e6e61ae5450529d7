#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.ui": the tray icon, its menu and the windows. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(uiLog)
}  // namespace qv
