#pragma once

#include <QtGlobal>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// Room for texts in the window's and the dialog's fixed, absolutely placed layouts. A widget
// whose text fits keeps its geometry and font; one whose text does not fit grows, wraps or
// takes a smaller font size, whichever suits its place.
namespace textfit {

// The width the label's text takes on one line in `font` (rich text as Qt lays it out).
int lineWidth(const QLabel *label, const QFont &font);
int lineWidth(const QLabel *label);

// Grows the label to the right, its right edge no further than `right` (in its parent), until
// its text fits on one line; when that is not room enough, lowers its font size until the
// text fits, but not below `smallestPointSize`. A later call starts again from the label's
// own font size.
void fitLine(QLabel *label, int right, qreal smallestPointSize = 7.0);

// Makes the label's text fit between the label's left edge and `right` (in its parent): the
// label widens up to `right`, and when one line is still too short it wraps its text and grows
// downwards to the wrapped text's height. Returns how much taller it became.
int fitWrapped(QLabel *label, int right);

// Lowers the button's font size until its text and icon fit, not below `smallestPointSize`.
void fitButton(QPushButton *button, qreal smallestPointSize = 7.0);

} // namespace textfit
