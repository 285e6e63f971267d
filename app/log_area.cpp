#include "app/log_area.h"

#include <QEvent>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace vireska {

namespace {

// One axis of the mapping for the frame. The text area and the scroll bars inside the frame are
// painted on the device pixels their rounded edges give, `inner_start` and `inner_end` (in
// device pixels, before rounding); a style draws its one-pixel lines `frame` logical pixels
// further out, at 0 and `length - 1`. They go to the middles of the device rows (or columns)
// just outside the inner part, so that the lines meet it with no gap and nothing covers them.
void fit_axis(double inner_start, double inner_end, int length, int frame, double* factor,
              double* offset) {
    const double first = std::round(inner_start) - frame + 0.5;
    const double last = std::round(inner_end) + frame - 0.5;
    *factor = length > 1 ? (last - first) / (length - 1) : 1.0;
    *offset = first;
}

}  // namespace

LogArea::LogArea(QWidget* parent) : QPlainTextEdit(parent) {}

bool LogArea::event(QEvent* event) {
    // The box's own paint event draws its frame and nothing else (the scroll bars and the text
    // are children). Where a logical pixel is a whole number of device pixels, the style's lines
    // already lie on device pixels. The painter tells, not the screen: the box may be rendered
    // into an image or onto a printer at a scale of its own.
    if (event->type() != QEvent::Paint || frameWidth() == 0) return QPlainTextEdit::event(event);
    QPainter painter(this);
    const qreal scale = painter.deviceTransform().m22();
    if (scale <= 1 || scale == std::floor(scale) || painter.deviceTransform().isRotating()) {
        painter.end();
        return QPlainTextEdit::event(event);
    }
    draw_frame_on_device_pixels(painter);
    return true;
}

void LogArea::draw_frame_on_device_pixels(QPainter& painter) {
    const QTransform to_device = painter.deviceTransform();
    const int frame = frameWidth();
    const QPointF inner_start = to_device.map(QPointF(frame, frame));
    const QPointF inner_end = to_device.map(QPointF(width() - frame, height() - frame));
    double sx = 1.0, dx = 0.0, sy = 1.0, dy = 0.0;
    fit_axis(inner_start.x(), inner_end.x(), width(), frame, &sx, &dx);
    fit_axis(inner_start.y(), inner_end.y(), height(), frame, &sy, &dy);
    // The wanted device mapping, less the one the painter has, is what the world must add.
    const QTransform wanted(sx, 0, 0, sy, dx, dy);
    painter.setWorldTransform(wanted * to_device.inverted());
    drawFrame(&painter);
}

}  // namespace vireska
