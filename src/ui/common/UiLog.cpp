/*
 * Defines the logging category once; other sources only declare it.
 */
#include "ui/common/UiLog.h"

namespace qv {
Q_LOGGING_CATEGORY(uiLog, "quillvesper.ui", QtWarningMsg)
}  // namespace qv
