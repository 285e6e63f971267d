#include "app/indicator_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/text_tones.h"

namespace vireska {
namespace {

// WCAG 2.1's 3:1 for the parts of a control, with a little to spare, so that antialiased edges
// still reach it; the enabled edge and mark stand out further than the disabled ones.
constexpr double kEnabledContrast = 4.5;
constexpr double kDisabledContrast = 3.2;

QColor mixed(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// The first colour from `from` towards `to` that stands out `least` from each of `against`;
// `to` itself where none does.
QColor standing_out(const QColor& from, const QColor& to, std::initializer_list<QColor> against,
                    double least) {
    for (int step = 0; step <= 100; ++step) {
        const QColor colour = mixed(from, to, step / 100.0);
        if (std::all_of(against.begin(), against.end(), [&](const QColor& other) {
                return contrast_ratio(colour, other) >= least;
            }))
            return colour;
    }
    return to;
}

QStyle* base_style_now() {
    const QString name =
        QApplication::style() != nullptr ? QApplication::style()->name() : QString();
    return name.isEmpty() ? nullptr : QStyleFactory::create(name);
}

void draw_check_box(const QStyleOption& option, const IndicatorColours& colours,
                    QPainter& painter) {
    const QRectF box(option.rect);
    // A whole number of pixels, on pixel boundaries: a blurred edge would stand out less.
    const qreal edge = std::max(1, qRound(box.height() / 10.0));
    const QRectF inner = box.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    painter.setPen(QPen(colours.edge, edge));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(inner, box.height() / 8.0, box.height() / 8.0);
    const qreal w = inner.width();
    const qreal h = inner.height();
    QPen mark(colours.mark, std::max<qreal>(1.5, h / 7.0), Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
    painter.setPen(mark);
    if (option.state & QStyle::State_NoChange) {
        painter.drawLine(QPointF(inner.left() + w * 0.25, inner.center().y()),
                         QPointF(inner.right() - w * 0.25, inner.center().y()));
    } else if (option.state & QStyle::State_On) {
        const QPointF tick[] = {{inner.left() + w * 0.22, inner.top() + h * 0.52},
                                {inner.left() + w * 0.42, inner.top() + h * 0.72},
                                {inner.left() + w * 0.78, inner.top() + h * 0.28}};
        painter.drawPolyline(tick, 3);
    }
}

void draw_radio_button(const QStyleOption& option, const IndicatorColours& colours,
                       QPainter& painter) {
    const qreal side = std::min(option.rect.width(), option.rect.height());
    const QRectF circle(QPointF(option.rect.x() + (option.rect.width() - side) / 2.0,
                                option.rect.y() + (option.rect.height() - side) / 2.0),
                        QSizeF(side, side));
    const qreal edge = std::max<qreal>(1.0, side / 10.0);
    painter.setPen(QPen(colours.edge, edge));
    painter.setBrush(colours.fill);
    painter.drawEllipse(
        circle.adjusted(edge / 2 + 0.5, edge / 2 + 0.5, -edge / 2 - 0.5, -edge / 2 - 0.5));
    if (option.state & QStyle::State_On) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.mark);
        const qreal dot = side * 0.25;
        painter.drawEllipse(circle.center(), dot, dot);
    }
}

}  // namespace

IndicatorColours dark_indicator_colours(const QPalette& palette, bool enabled) {
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor window = palette.color(group, QPalette::Window);
    const QColor text = palette.color(group, QPalette::WindowText);
    const double least = enabled ? kEnabledContrast : kDisabledContrast;
    IndicatorColours colours;
    // The inside is the window's, as the box's own colour in dark schemes is only a shade off it.
    colours.fill = window;
    // The edge: the window's text colour, toned down towards the window only as far as it still
    // stands out, so the box reads as a control rather than as text.
    colours.edge = standing_out(mixed(window, text, 0.45), Qt::white, {window}, least);
    // The mark: the text colour, or lighter where that falls short.
    colours.mark =
        standing_out(enabled ? palette.color(QPalette::Active, QPalette::WindowText) : colours.edge,
                     Qt::white, {window, colours.fill}, least);
    return colours;
}

IndicatorStyle::IndicatorStyle() : QProxyStyle(base_style_now()) {}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || option == nullptr || !is_dark(option->palette)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const IndicatorColours colours =
        dark_indicator_colours(option->palette, (option->state & State_Enabled) != 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (element == PE_IndicatorCheckBox) {
        draw_check_box(*option, colours, *painter);
    } else {
        draw_radio_button(*option, colours, *painter);
    }
    painter->restore();
}

namespace {

// The window's one indicator style and the widgets that use it. A widget with a style of its own
// is not told when the application's style changes (as it does on Windows 10 when the system
// switches between light and dark), but the window is: then the widgets get a new indicator
// style over the application's new one.
class IndicatorStyleKeeper final : public QObject {
  public:
    explicit IndicatorStyleKeeper(QObject* owner) : QObject(owner), style_(new IndicatorStyle) {
        style_->setParent(this);
        owner->installEventFilter(this);
    }

    void add(QWidget* widget) {
        widgets_.emplace_back(widget);
        widget->setStyle(style_);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::StyleChange) follow_the_application();
        return false;
    }

  private:
    void follow_the_application() {
        const QStyle* now = QApplication::style();
        if (now == nullptr || style_->baseStyle() == nullptr ||
            style_->baseStyle()->name().compare(now->name(), Qt::CaseInsensitive) == 0)
            return;
        QStyle* old = style_;
        style_ = new IndicatorStyle;
        style_->setParent(this);
        for (const QPointer<QWidget>& widget : widgets_) {
            if (widget != nullptr) widget->setStyle(style_);
        }
        old->deleteLater();
    }

    IndicatorStyle* style_;
    std::vector<QPointer<QWidget>> widgets_;
};

}  // namespace

void use_indicator_style(QWidget* widget, QObject* owner) {
    // One keeper for all the window's indicators, made the first time and owned by the window.
    IndicatorStyleKeeper* keeper = nullptr;
    for (QObject* child : owner->children()) {
        if ((keeper = dynamic_cast<IndicatorStyleKeeper*>(child)) != nullptr) break;
    }
    if (keeper == nullptr) keeper = new IndicatorStyleKeeper(owner);
    keeper->add(widget);
}

}  // namespace vireska
