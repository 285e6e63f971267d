#include "app/labels.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace vireska {

void set_text_colour(QWidget* widget, const char* colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    widget->setPalette(palette);
}

void show_folder_size(QLabel* label, const std::string& folder_name, const QString& size_text,
                      const char* colour) {
    label->setText(size_text);
    label->setAccessibleName(QString::fromStdString(folder_name) + QStringLiteral(": ") +
                             size_text);
    set_text_colour(label, colour);
}

}  // namespace vireska
