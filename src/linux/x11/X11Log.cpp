/*
 * Defines the logging category with warnings as its default threshold.
 */
#include "linux/x11/X11Log.h"

namespace qv {
Q_LOGGING_CATEGORY(x11Log, "quillvesper.x11", QtWarningMsg)
}  // namespace qv
