#include "app/game_folder_line.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace vireska {

GameFolderLine::GameFolderLine(const QString& path, QWidget* parent)
    : QLineEdit(parent), path_(path) {
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(path_);
    setAccessibleDescription(path_);
    // The width comes from the rest of the window, never from the path.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(fontMetrics().averageCharWidth() * 12);
    show_elided();
}

void GameFolderLine::show_elided() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect text_area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // A line edit keeps a few pixels' margin on each side of its text.
    const int width = text_area.width() - 2 * 2 - textMargins().left() - textMargins().right();
    const QString shown = fontMetrics().elidedText(path_, Qt::ElideMiddle, std::max(width, 0));
    if (shown != text()) {
        setText(shown);
        setCursorPosition(0);
    }
}

void GameFolderLine::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    show_elided();
}

void GameFolderLine::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) show_elided();
}

void GameFolderLine::keyPressEvent(QKeyEvent* event) {
    // What is shown may be elided; what is copied is the folder itself.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(path_);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace vireska
