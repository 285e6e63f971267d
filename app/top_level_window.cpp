#include "app/top_level_window.h"

#include <QCloseEvent>

namespace vireska {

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
