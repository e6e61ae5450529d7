/*
 * Writes menu items and their colours and images as text for gtest, which finds PrintTo through
 * the namespace of the printed type. The item printer calls the image printer, which calls the
 * colour one, and it calls itself for submenus. Optional parts appear only when set.
 */
#pragma once

#include <ostream>

#include "platform/Menu.h"

// How a failing comparison shows menu items: field by field. Without these, gtest prints the
// objects' bytes, padding included, which reads like uninitialised fields.
namespace qv {

inline void PrintTo(const Color& colour, std::ostream* out) {
    *out << "rgba(" << colour.red << ", " << colour.green << ", " << colour.blue << ", " << colour.alpha << ")";
}

inline void PrintTo(const ImageDescription& image, std::ostream* out) {
    *out << (image.kind == ImageDescription::Kind::dot ? "dot " : "menu bar icon ") << image.pointSize << "pt ";
    PrintTo(image.color, out);
    if (image.isTemplate) *out << " template";
}

inline void PrintTo(const MenuItem& item, std::ostream* out) {
    // A separator prints nothing else, so its other fields do not show in the message.
    if (item.isSeparator) {
        *out << "{separator}";
        return;
    }
    *out << "{\"" << item.title << "\"" << (item.enabled ? "" : " disabled") << " action " << static_cast<int>(item.action);
    if (item.keyEquivalent) *out << " key " << (item.keyEquivalent->command ? "Ctrl+" : "") << item.keyEquivalent->key;
    if (item.representedObject) *out << " for \"" << *item.representedObject << "\"";
    if (item.image) {
        *out << " image ";
        PrintTo(*item.image, out);
    }
    if (item.checked) *out << " checked";
    if (item.toolTip) *out << " tip \"" << *item.toolTip << "\"";
    if (item.submenu) {
        *out << " submenu [";
        for (const MenuItem& entry : *item.submenu) {
            // The comma test compares addresses, so the loop must take entries by reference; a
            // copy would never match the last one.
            PrintTo(entry, out);
            *out << (&entry == &item.submenu->back() ? "" : ", ");
        }
        *out << "]";
    }
    *out << "}";
}

}  // namespace qv
