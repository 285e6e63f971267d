#include "app/top_level_window.h"

#include <QCloseEvent>

namespace vireska {

void TopLevelWindow::closeEvent(QCloseEvent* event) {
    if (!close_request_) {
        event->accept();
        return;
    }
    event->ignore();
    close_request_();
}

}  // namespace vireska
