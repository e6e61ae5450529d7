#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace qv {

// The application's icon for menus and launchers: the agent's glyph in white on a rounded
// square of its own colour, so that it reads on any theme (the tray icon, a template, takes
// the panel's colour instead). Drawn from the same design as the tray icon.
class AppIcon {
public:
    // The icon as scalable SVG text.
    static QString svg();
    // The icon as an image of `edge` pixels square.
    static QImage image(int edge);
    // The icon for the agent's windows (the About tab shows it): the installed one from the
    // icon theme, else the same drawn here; which of the two is looked up when it is first drawn.
    static QIcon icon();
};

}  // namespace qv
