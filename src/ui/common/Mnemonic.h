#pragma once

#include <QString>

namespace qv {

// Menu items, buttons and check boxes read a single '&' as the mark of a keyboard
// mnemonic. Texts that come from the user (a profile named "R&D") must show as
// written, so every '&' in them is doubled.
inline QString withoutMnemonics(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace qv
