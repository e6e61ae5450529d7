/*
 * Guards each change with a fresh status read, so repeating a call that already took effect does
 * nothing.
 */
#include "core/manage/LaunchAtLogin.h"

#include "platform/LoginItems.h"

namespace qv {

bool LaunchAtLogin::isEnabled() const { return items_.status() == LoginItemStatus::enabled; }

void LaunchAtLogin::enable() {
    if (!isEnabled()) items_.registerItem();
}

void LaunchAtLogin::disable() {
    if (isEnabled()) items_.unregisterItem();
}

}  // namespace qv
