#include "core/links/LinkHandlerRegistration.h"

#include "platform/SchemeHandlers.h"
#include "platform/UserDefaults.h"

namespace qv {

LinkHandlerRegistration::LinkHandlerRegistration(UserDefaults& defaults, SchemeHandlers& handlers)
    : defaults_(defaults), handlers_(handlers) {}

bool LinkHandlerRegistration::isEnabled() const { return defaults_.boolean(enabledKey).value_or(false); }

bool LinkHandlerRegistration::setEnabled(bool enabled) {
    const std::optional<std::string> current = handlers_.defaultHandler(linkType);
    const bool ours = current == entry;
    if (enabled) {
        // Set as the user's own choice even when the desktop already picks this entry (as it may
        // for any installed entry that declares the type): only a choice stays put.
        if (!handlers_.ensureOwnEntry(entry) || !handlers_.setDefaultHandler(linkType, entry)) return false;
        // Remembered only when it is another's: turning on twice must not forget the real one.
        if (!ours) defaults_.set(previousKey, current.value_or(""));
        defaults_.set(enabledKey, true);
        return true;
    }
    if (ours) {
        const std::string previous = defaults_.string(previousKey).value_or("");
        const bool restored = previous.empty() ? handlers_.clearDefaultHandler(linkType)
                                               : handlers_.setDefaultHandler(linkType, previous);
        if (!restored) return false;
    }
    // A handler chosen since then stays: it is the user's newer choice.
    defaults_.set(previousKey, std::string());
    defaults_.set(enabledKey, false);
    return true;
}

}  // namespace qv
