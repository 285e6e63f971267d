#pragma once

#include <QString>
#include <string>

class QLabel;
class QWidget;

namespace vireska {

// The colour of a widget's text: a colour name such as "darkred", or "#rrggbb".
void set_text_colour(QWidget* widget, const char* colour);

// A folder's size label: its text and colour, and an accessible name that says which folder
// the size belongs to, since a size alone tells a screen reader user nothing.
void show_folder_size(QLabel* label, const std::string& folder_name, const QString& size_text,
                      const char* colour);

}  // namespace vireska
