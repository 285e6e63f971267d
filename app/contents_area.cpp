#include "app/contents_area.h"

#include <QEvent>
#include <QScrollBar>

namespace vireska {

ContentsArea::ContentsArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not a stop of its own for Tab: the controls inside are.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ContentsArea::set_most_height(int height) {
    if (height == most_height_) return;
    most_height_ = height;
    updateGeometry();
}

QSize ContentsArea::sizeHint() const {
    if (widget() == nullptr) return QScrollArea::sizeHint();
    QSize size = widget()->sizeHint();
    if (most_height_ >= 0 && size.height() > most_height_) {
        size.setHeight(most_height_);
        // Room for the scroll bar beside the contents, so that nothing of them is squeezed.
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    }
    return size;
}

QSize ContentsArea::minimumSizeHint() const {
    return sizeHint();
}

bool ContentsArea::eventFilter(QObject* watched, QEvent* event) {
    // The contents changed size (a caption, a font, the log's lines): so does the area.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace vireska
