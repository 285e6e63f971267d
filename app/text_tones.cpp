#include "app/text_tones.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace vireska {
namespace {

struct Tones {
    const char* on_light;
    QRgb on_dark;
    double least_contrast;
};

// The dark tones are lighter tones of the named colours. On Breeze Dark (#2A2E32) they stand
// out 5.3 (sizes), 5.4 (total) and 4.3 (gray) to 1; on Qt's own dark window (#323232) 5.0,
// 5.1 and 4.0.
Tones tones_of(TextTone tone) {
    switch (tone) {
        case TextTone::size:
            return {"darkred", qRgb(0xFF, 0x77, 0x77), 4.5};
        case TextTone::total:
            return {"darkgreen", qRgb(0x33, 0xBB, 0x33), 4.5};
        case TextTone::gray:
            break;
    }
    return {"gray", qRgb(0x90, 0x90, 0x90), 3.0};
}

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relative_luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

}  // namespace

double contrast_ratio(const QColor& first, const QColor& second) {
    const double a = relative_luminance(first);
    const double b = relative_luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool is_dark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() <= 0.5;
}

QColor text_tone(TextTone tone, const QPalette& palette) {
    const Tones tones = tones_of(tone);
    const QColor window = palette.color(QPalette::Window);
    if (!is_dark(palette)) return QColor(tones.on_light);

    // A dark window lighter than the usual ones: the tone is lightened, hue kept, until it
    // stands out enough, or up to white where no tone of the hue can.
    QColor colour = QColor::fromRgb(tones.on_dark).toHsl();
    while (contrast_ratio(colour, window) < tones.least_contrast && colour.lightness() < 255) {
        colour.setHsl(colour.hslHue(), colour.hslSaturation(), colour.lightness() + 1);
    }
    return colour.toRgb();
}

}  // namespace vireska
