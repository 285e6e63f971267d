/*
 * Places items side by side and shares spare width equally among them. Adding or taking an item
 * marks the layout stale, so that sizes are worked out again. sizeHint adds up hints, gaps and
 * margins; setGeometry starts from the same hints and gaps and deals out the difference.
 */
#include "app/button_row_layout.h"

#include <QWidget>
#include <algorithm>

namespace vireska {

ButtonRowLayout::ButtonRowLayout(QWidget* parent) : QLayout(parent) {}

// takeAt gives null once the list is empty, which ends the loop. Deleting an item does not delete
// its widget.
ButtonRowLayout::~ButtonRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ButtonRowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int ButtonRowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* ButtonRowLayout::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem* ButtonRowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations ButtonRowLayout::expandingDirections() const {
    return Qt::Horizontal;
}

int ButtonRowLayout::gap() const {
    // A layout without a spacing of its own may get -1 from the style.
    return std::max(spacing(), 0);
}

QSize ButtonRowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    // Two items have one gap between them; with no items, count() - 1 would take a gap off.
    if (!items_.isEmpty()) width += gap() * (count() - 1);
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

// Never narrower than the captions need.
QSize ButtonRowLayout::minimumSize() const {
    return sizeHint();
}

void ButtonRowLayout::setGeometry(const QRect& rect) {
    // Stores the rectangle that contentsRect() reads below, so it must come first.
    QLayout::setGeometry(rect);
    if (items_.isEmpty()) return;
    const QRect area = contentsRect();
    int hints = 0;
    for (const QLayoutItem* item : items_) hints += item->sizeHint().width();
    // With 300 px inside the margins, a gap of 10 and hints of 100 and 57, 133 px are left: 66
    // each and one odd pixel, so the widths are 167 and 123.
    const int left_over = area.width() - gap() * (count() - 1) - hints;
    const int share = left_over / count();
    // The pixels that do not divide evenly go one each to the first widgets.
    int odd_pixels = left_over - share * count();
    int x = area.x();
    for (QLayoutItem* item : items_) {
        int width = item->sizeHint().width() + share;
        if (odd_pixels > 0) {
            ++width;
            --odd_pixels;
        }
        width = std::max(width, 0);
        item->setGeometry(QRect(x, area.y(), width, area.height()));
        x += width + gap();
    }
}

}  // namespace vireska
