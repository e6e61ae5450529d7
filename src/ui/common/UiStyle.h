#pragma once

#include <QColor>
#include <QFont>

class QPalette;
class QWidget;

namespace qv {

// Shared looks of the Manage window.
namespace UiStyle {

// Secondary text: the palette's text colour, faded.
QColor secondaryTextColor(const QPalette& palette);
// The red of error texts, readable on the palette's window colour.
QColor errorTextColor(const QPalette& palette);
// The smaller of the two system font sizes (11 against 13 points on the desktop it came from).
QFont smallFont(const QFont& regular);

// Gives the widget's text the colour for the current palette (again after each palette change).
void setTextColor(QWidget& widget, const QColor& color);

}  // namespace UiStyle

}  // namespace qv
