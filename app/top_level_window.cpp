#include "app/top_level_window.h"

#include <QCloseEvent>

#include "app/labels.h"

namespace vireska {

bool TopLevelWindow::event(QEvent* event) {
    // The window's own palette is updated inside QWidget::event, so the labels follow after.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
        follow_palette(this);
    }
    return handled;
}

void TopLevelWindow::closeEvent(QCloseEvent* event) {
    if (!close_request_) {
        event->accept();
        return;
    }
    event->ignore();
    // The handler may replace itself (the exit does), so it runs as a copy that outlives that.
    const std::function<void()> handler = close_request_;
    handler();
}

}  // namespace vireska
