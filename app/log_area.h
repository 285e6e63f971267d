#pragma once

#include <QPlainTextEdit>

class QPainter;

namespace vireska {

// The log box. At a fractional scale (1.25, 1.5, 1.75) a style's one-pixel frame line falls
// between device pixels; on the side where it rounds inwards, the text area, painted after
// the frame, covers it, and the box shows no border there. This frame is drawn with its lines
// moved by less than a device pixel, onto the device rows and columns that meet the text area
// and the scroll bar from outside.
class LogArea final : public QPlainTextEdit {
  public:
    explicit LogArea(QWidget* parent);

  protected:
    bool event(QEvent* event) override;

  private:
    void draw_frame_on_device_pixels(QPainter& painter);
};

}  // namespace vireska
