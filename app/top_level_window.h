#pragma once

#include <QList>
#include <QMargins>
#include <QWidget>
#include <functional>

namespace vireska {

// The main window. Its close box does not close it: the request goes to a handler, which asks
// first and then destroys the window itself. When its palette changes, its coloured labels take
// the tones of the new one.
class TopLevelWindow : public QWidget {
  public:
    using QWidget::QWidget;

    void on_close_request(std::function<void()> handler) { close_request_ = std::move(handler); }
    // Called when the window is shown, moves to another screen, or its screen changes size,
    // free area or scale, when the window manager gives it a frame of another size, and when
    // its contents ask for a new layout.
    void on_screen_change(std::function<void()> handler) { screen_change_ = std::move(handler); }

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void follow_screen(QScreen* screen);
    void screen_changed();

    std::function<void()> close_request_;
    std::function<void()> screen_change_;
    QScreen* followed_screen_ = nullptr;
    QMargins frame_;
    QList<QMetaObject::Connection> screen_connections_;
};

}  // namespace vireska
