#include "app/log_area.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTransform>
#include <cmath>

namespace vireska {

namespace {

// A line one pixel wide drawn along a logical edge e lies, on the device, across e * scale:
// from a device edge through the middle of the first or last device row or column.
// Maps logical 0 and `length - 1` (where a style puts its lines) onto the middles of the first
// and last device rows that the box covers. The box's device edges are rounded as Qt rounds the
// region it paints in.
void fit_axis(double start, double end, int length, double* factor, double* offset) {
    const double first = std::round(start) + 0.5;
    const double last = std::round(end) - 0.5;
    *factor = length > 1 ? (last - first) / (length - 1) : 1.0;
    *offset = first;
}

}  // namespace

LogArea::LogArea(QWidget* parent) : QPlainTextEdit(parent) {}

bool LogArea::event(QEvent* event) {
    // The box's own paint event draws its frame and nothing else (the scroll bars and the text
    // are children); where the scale is whole, the style's lines already lie on device pixels.
    const qreal ratio = devicePixelRatioF();
    if (event->type() != QEvent::Paint || ratio == std::floor(ratio) || frameWidth() == 0) {
        return QPlainTextEdit::event(event);
    }
    QPainter painter(this);
    draw_frame_on_device_pixels(painter);
    return true;
}

void LogArea::draw_frame_on_device_pixels(QPainter& painter) {
    const QTransform to_device = painter.deviceTransform();
    const QPointF top_left = to_device.map(QPointF(0, 0));
    const QPointF bottom_right = to_device.map(QPointF(width(), height()));
    double sx = 1.0, dx = 0.0, sy = 1.0, dy = 0.0;
    fit_axis(top_left.x(), bottom_right.x(), width(), &sx, &dx);
    fit_axis(top_left.y(), bottom_right.y(), height(), &sy, &dy);
    // The wanted device mapping, less the one the painter has, is what the world must add.
    const QTransform wanted(sx, 0, 0, sy, dx, dy);
    painter.setWorldTransform(wanted * to_device.inverted());
    drawFrame(&painter);
}

}  // namespace vireska
