#pragma once

#include <QColor>
#include <QString>

// The colour rule every screen uses and the five global colours.
namespace stylecolors {

// Non-alphanumeric characters are trimmed from both ends; the rest is read as
// hexadecimal up to the first character that is not a digit (a leading 0x is
// skipped). The trimmed length decides: 8 characters are AARRGGBB, 6 are
// RRGGBB, anything else is opaque black.
QColor colorFromHex(const QString& hex);

// `colour` at `alpha` (clamped to 0..1) in place of its own alpha.
QColor withAlpha(QColor colour, double alpha);

QColor macNavy();
QColor macPeach();
QColor macCopper();
QColor macInk();
QColor macAccent();

} // namespace stylecolors
