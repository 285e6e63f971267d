#pragma once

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

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> close_request_;
};

}  // namespace vireska
