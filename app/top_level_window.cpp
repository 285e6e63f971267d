#include "app/top_level_window.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/labels.h"

namespace vireska {

bool TopLevelWindow::event(QEvent* event) {
    // The window's own palette is updated inside QWidget::event, so the labels follow after.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
        follow_palette(this);
    }
    // New captions, a font or the fonts of a new scale change what the contents need.
    if (event->type() == QEvent::LayoutRequest && isVisible()) screen_changed();
    // A window manager frames the window after it is shown, and the title bar takes room that
    // the window was fitted without; Qt learns the frame as the window moves into it.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible()) {
        if (const QWindow* native = windowHandle();
            native != nullptr && native->frameMargins() != frame_) {
            frame_ = native->frameMargins();
            screen_changed();
        }
    }
    if (event->type() == QEvent::Show) {
        // The native window exists from the first show on; from then it reports its moves.
        if (QWindow* native = windowHandle(); native != nullptr && followed_screen_ == nullptr) {
            connect(native, &QWindow::screenChanged, this, [this](QScreen* screen) {
                follow_screen(screen);
                screen_changed();
            });
        }
        follow_screen(screen());
        screen_changed();
        // Once the first layout after showing has run, with the fonts the screen gives.
        QTimer::singleShot(0, this, [this] { screen_changed(); });
    }
    return handled;
}

void TopLevelWindow::follow_screen(QScreen* screen) {
    if (screen == followed_screen_) return;
    for (const QMetaObject::Connection& connection : screen_connections_) disconnect(connection);
    screen_connections_.clear();
    followed_screen_ = screen;
    if (screen == nullptr) return;
    // A scale change reaches the window as a change of its screen's geometry in logical pixels,
    // or of its dots per inch, depending on the platform.
    const auto changed = [this] { screen_changed(); };
    screen_connections_ << connect(screen, &QScreen::geometryChanged, this, changed)
                        << connect(screen, &QScreen::availableGeometryChanged, this, changed)
                        << connect(screen, &QScreen::logicalDotsPerInchChanged, this, changed)
                        << connect(screen, &QScreen::physicalDotsPerInchChanged, this, changed);
}

void TopLevelWindow::screen_changed() {
    if (screen_change_) screen_change_();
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
