/*
 * Defines the single dbusLog category that files including the header share.
 */
#include "linux/dbus/DBusLog.h"

namespace qv {
Q_LOGGING_CATEGORY(dbusLog, "quillvesper.tray", QtWarningMsg)
}  // namespace qv
