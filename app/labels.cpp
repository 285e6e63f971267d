/*
 * Colours label texts by tone and keeps the tone on the label itself as a dynamic property.
 * set_text_tone stores it and colours; follow_palette later reads it back and colours again from
 * the window's new palette.
 */
#include "app/labels.h"

#include <QLabel>
#include <QPalette>
#include <QVariant>

namespace vireska {
namespace {

constexpr char kToneProperty[] = "vireska_text_tone";

void colour_text(QLabel* label, TextTone tone) {
    // The window's palette, not the label's: while a new palette spreads through the window,
    // the window has it first.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text_tone(tone, label->window()->palette()));
    label->setPalette(palette);
}

}  // namespace

void set_text_tone(QLabel* label, TextTone tone) {
    label->setProperty(kToneProperty, static_cast<int>(tone));
    colour_text(label, tone);
}

void follow_palette(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // A label never given a tone yields an invalid QVariant and keeps its colours; toInt()
        // alone would read it as tone 0.
        const QVariant tone = label->property(kToneProperty);
        if (tone.isValid()) colour_text(label, static_cast<TextTone>(tone.toInt()));
    }
}

void show_folder_size(QLabel* label, const std::string& folder_name, const QString& size_text,
                      TextTone tone) {
    label->setText(size_text);
    label->setAccessibleName(QString::fromStdString(folder_name) + QStringLiteral(": ") +
                             size_text);
    set_text_tone(label, tone);
}

}  // namespace vireska
