/*
 * Defines the logging category that the desktop notifications code writes to.
 */
#include "linux/notifications/NotificationsLog.h"

namespace qv {
Q_LOGGING_CATEGORY(notificationsLog, "quillvesper.notifications", QtWarningMsg)
}  // namespace qv
