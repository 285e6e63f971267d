#pragma once

#include <QString>
#include <string>

#include "app/text_tones.h"

class QLabel;
class QWidget;

namespace vireska {

// Colours a label's text in `tone`, as it suits its window's palette now, and remembers the
// tone for when that palette changes.
void set_text_tone(QLabel* label, TextTone tone);

// Colours every label of `window` that has a tone again, after its palette has changed: the
// desktop switched between a light and a dark scheme, say.
void follow_palette(QWidget* window);

// A folder's size label: its text and tone, and an accessible name that says which folder
// the size belongs to, since a size alone tells a screen reader user nothing.
void show_folder_size(QLabel* label, const std::string& folder_name, const QString& size_text,
                      TextTone tone);

}  // namespace vireska
