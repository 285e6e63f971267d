#pragma once

#include <QColor>

class QPalette;

namespace vireska {

// What a coloured text stands for: a size above 0, nothing to show ("...bytes", "0 Bytes", a
// total of 0), or a total above 0.
enum class TextTone { size, gray, total };

// The colour a text of `tone` gets on a window of `palette`. On a light window (lightness above
// one half) the named colours "darkred", "gray" and "darkgreen"; on a dark one, lighter tones
// of the same hues, which stand out from the window at least as far as text needs (4.5:1 for
// sizes and the total, 3:1 for gray).
QColor text_tone(TextTone tone, const QPalette& palette);

// Whether `palette` is a dark one: its window colour's HSL lightness is one half or less.
bool is_dark(const QPalette& palette);

// The contrast ratio of two colours by the WCAG 2 formula: from 1 (the same) to 21 (black on
// white).
double contrast_ratio(const QColor& first, const QColor& second);

}  // namespace vireska
