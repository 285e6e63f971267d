#pragma once

#include <QProxyStyle>

class QWidget;

namespace vireska {

// The check boxes' and radio buttons' indicators on whichever style is in use. On a light
// palette the style draws them as it always does. On a dark one many styles (Fusion among them)
// draw the box in shades of the window itself, about 1.2:1 against it, so an unticked box all but
// vanishes; there the indicator is drawn here instead, its box and mark standing out at least
// 3:1 from the window, ticked or not, enabled or not. It reads the palette at every paint, so it
// follows a scheme switch as the text tones do.
class IndicatorStyle final : public QProxyStyle {
  public:
    // Wraps a new instance of the style the application uses now.
    IndicatorStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// The colours of an indicator drawn on a dark palette: its box's edge, its inside and its mark.
struct IndicatorColours {
    QColor edge;
    QColor fill;
    QColor mark;
};
IndicatorColours dark_indicator_colours(const QPalette& palette, bool enabled);

// Gives `widget` (a check box or a radio button) indicators that stand out on dark palettes.
// The style is shared and owned by `owner`.
void use_indicator_style(QWidget* widget, QObject* owner);

}  // namespace vireska
