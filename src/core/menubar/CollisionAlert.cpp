/*
 * Formats directory collisions into one critical alert with a bulleted line for each and a single
 * button.
 */
#include "core/menubar/CollisionAlert.h"

namespace qv::CollisionAlert {

AlertDescription describe(const std::vector<DirCollision>& collisions) {
    std::string lines;
    for (const auto& collision : collisions) {
        // The break goes before each line but the first, so two collisions are joined by one '\n'
        // and none trails at the end.
        if (!lines.empty()) lines += '\n';
        lines += "\u2022 " + collision.kind + ": \"" + collision.profileA + "\" and \"" + collision.profileB +
                 "\" both use " + collision.dir;
    }
    AlertDescription alert;
    alert.style = AlertStyle::critical;
    alert.messageText = "quillvesper: configuration error";
    alert.informativeText = "Two profiles can't share a directory:\n\n" + lines;
    alert.buttons = {"OK"};
    return alert;
}

}  // namespace qv::CollisionAlert
