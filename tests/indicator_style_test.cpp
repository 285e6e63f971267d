// Check boxes and radio buttons on dark palettes: their boxes and marks stand out at least 3:1
// from the window, ticked or not, enabled or not; on light palettes the style's own look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPalette>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <memory>
#include <ostream>
#include <string>

#include "app/indicator_style.h"
#include "app/text_tones.h"

namespace vireska::testing {
namespace {

struct Scheme {
    const char* name;
    const char* window;
    const char* text;
    const char* base;
};

void PrintTo(const Scheme& scheme, std::ostream* out) {
    *out << scheme.name;
}

// Breeze Dark as Qt's KDE theme reads it, Qt's own dark palettes, Adwaita dark, and one lighter
// than all of them.
const Scheme kDark[] = {
    {"BreezeDark", "#2A2E32", "#FCFCFC", "#1B1E20"},
    {"FusionDark", "#323232", "#F0F0F0", "#1E1E1E"},
    {"WindowsDark", "#1E1E1E", "#FFFFFF", "#2D2D2D"},
    {"AdwaitaDark", "#353535", "#EEEEEC", "#2D2D2D"},
    {"DimGray", "#5A5A5A", "#FFFFFF", "#505050"},
};
const Scheme kLight[] = {
    {"Fusion", "#EFEFEF", "#000000", "#FFFFFF"},
    {"Breeze", "#EFF0F1", "#232627", "#FFFFFF"},
};

QPalette palette_of(const Scheme& scheme) {
    QPalette palette(QColor(scheme.window), QColor(scheme.window));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, QColor(scheme.text));
        palette.setColor(group, QPalette::Text, QColor(scheme.text));
        palette.setColor(group, QPalette::Base, QColor(scheme.base));
    }
    // Disabled text halfway to the window, as dark schemes have it.
    const QColor window(scheme.window);
    const QColor text(scheme.text);
    const QColor disabled((window.red() + text.red()) / 2, (window.green() + text.green()) / 2,
                          (window.blue() + text.blue()) / 2);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    return palette;
}

// A ticked or unticked, enabled or disabled check box or radio button on `palette`, drawn by
// `style`, and where its indicator lies in the picture.
struct Drawn {
    QImage image;
    QRect indicator;
};

Drawn draw(bool radio, bool ticked, bool enabled, const QPalette& palette, QStyle* style) {
    std::unique_ptr<QAbstractButton> button;
    if (radio) {
        button = std::make_unique<QRadioButton>(QStringLiteral("English"));
    } else {
        button = std::make_unique<QCheckBox>(QStringLiteral("Tracks"));
    }
    button->setStyle(style);
    button->setPalette(palette);
    button->setChecked(ticked);
    button->setEnabled(enabled);
    button->resize(button->sizeHint());
    QStyleOptionButton option;
    option.initFrom(button.get());
    const QRect indicator = style->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option,
        button.get());
    return {button->grab().toImage(), indicator};
}

struct Case {
    bool radio;
    bool ticked;
    bool enabled;
};

std::string describe(const Case& c) {
    return std::string(c.radio ? "radio button" : "check box") +
           (c.ticked ? " ticked" : " unticked") + (c.enabled ? " enabled" : " disabled");
}

const Case kCases[] = {{false, false, true}, {false, true, true}, {false, false, false},
                       {false, true, false}, {true, false, true}, {true, true, true},
                       {true, false, false}, {true, true, false}};

class DarkIndicator : public ::testing::TestWithParam<Scheme> {};

// The edge: on each side of the indicator's box, a run of pixels at 3:1 or more; the mark of a
// ticked one: more such pixels inside the edge.
TEST_P(DarkIndicator, BoxAndMarkStandOutThreeToOne) {
    const QColor window(GetParam().window);
    IndicatorStyle style;
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        const Drawn drawn = draw(c.radio, c.ticked, c.enabled, palette_of(GetParam()), &style);
        const QRect box = drawn.indicator;
        ASSERT_GT(box.width(), 6);
        const auto stands_out = [&](int x, int y) {
            return contrast_ratio(QColor(drawn.image.pixel(x, y)), window) >= 3.0;
        };
        // Across the middle row and column, the edge meets each side.
        int left = -1, right = -1, top = -1, bottom = -1;
        const int mid_y = box.center().y();
        const int mid_x = box.center().x();
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!stands_out(x, mid_y)) continue;
            if (left < 0) left = x;
            right = x;
        }
        for (int y = box.top(); y <= box.bottom(); ++y) {
            if (!stands_out(mid_x, y)) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        ASSERT_GE(left, 0);
        EXPECT_LE(left - box.left(), 2);
        EXPECT_LE(box.right() - right, 2);
        EXPECT_LE(top - box.top(), 2);
        EXPECT_LE(box.bottom() - bottom, 2);
        // Inside the edge: the mark where ticked, nothing that stands out where not.
        int marked = 0;
        for (int y = box.top() + 3; y <= box.bottom() - 3; ++y)
            for (int x = box.left() + 3; x <= box.right() - 3; ++x) marked += stands_out(x, y);
        if (c.ticked) {
            EXPECT_GE(marked, box.width() / 2);
        } else {
            EXPECT_EQ(marked, 0);
        }
    }
}

TEST_P(DarkIndicator, ColoursReachTheirContrast) {
    const QPalette palette = palette_of(GetParam());
    const QColor window(GetParam().window);
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        const IndicatorColours colours = dark_indicator_colours(palette, enabled);
        EXPECT_GE(contrast_ratio(colours.edge, window), enabled ? 4.5 : 3.0);
        EXPECT_GE(contrast_ratio(colours.mark, window), enabled ? 4.5 : 3.0);
        EXPECT_GE(contrast_ratio(colours.mark, colours.fill), 3.0);
    }
    // A disabled box still reads as less than an enabled one.
    EXPECT_LT(contrast_ratio(dark_indicator_colours(palette, false).edge, window),
              contrast_ratio(dark_indicator_colours(palette, true).edge, window));
}

INSTANTIATE_TEST_SUITE_P(Schemes, DarkIndicator, ::testing::ValuesIn(kDark),
                         [](const auto& info) { return std::string(info.param.name); });

class LightIndicator : public ::testing::TestWithParam<Scheme> {};

// Pixel for pixel what the style itself draws.
TEST_P(LightIndicator, KeepsTheStylesOwnLook) {
    IndicatorStyle style;
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QApplication::style()->name()));
    ASSERT_NE(plain, nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        const QPalette palette = palette_of(GetParam());
        EXPECT_EQ(draw(c.radio, c.ticked, c.enabled, palette, &style).image,
                  draw(c.radio, c.ticked, c.enabled, palette, plain.get()).image);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, LightIndicator, ::testing::ValuesIn(kLight),
                         [](const auto& info) { return std::string(info.param.name); });

// A scheme switch while the box is shown: it is drawn anew from the palette it has then.
TEST(IndicatorStyleTest, FollowsAPaletteChange) {
    IndicatorStyle style;
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QApplication::style()->name()));
    QCheckBox box(QStringLiteral("Tracks"));
    box.setStyle(&style);
    box.resize(box.sizeHint());
    box.setPalette(palette_of(kLight[0]));
    QCheckBox same(QStringLiteral("Tracks"));
    same.setStyle(plain.get());
    same.setPalette(palette_of(kLight[0]));
    same.resize(same.sizeHint());
    EXPECT_EQ(box.grab().toImage(), same.grab().toImage());

    box.setPalette(palette_of(kDark[0]));
    same.setPalette(palette_of(kDark[0]));
    const QImage dark = box.grab().toImage();
    EXPECT_NE(dark, same.grab().toImage());
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = style.subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    EXPECT_GE(contrast_ratio(QColor(dark.pixel(indicator.left(), indicator.center().y())),
                             QColor(kDark[0].window)),
              3.0);
}

// The window's own check boxes and radio buttons use it, whichever style the application has.
TEST(IndicatorStyleTest, WrapsTheApplicationsStyle) {
    IndicatorStyle style;
    ASSERT_NE(style.baseStyle(), nullptr);
    EXPECT_EQ(style.baseStyle()->name(), QApplication::style()->name());
    QObject owner;
    QCheckBox first;
    QRadioButton second;
    use_indicator_style(&first, &owner);
    use_indicator_style(&second, &owner);
    EXPECT_NE(dynamic_cast<IndicatorStyle*>(first.style()), nullptr);
    EXPECT_EQ(first.style(), second.style());
}

// When the application's style changes, as Windows 10's light and dark mode switch between
// windowsvista and Fusion, the window's indicators wrap the new one.
TEST(IndicatorStyleTest, FollowsTheApplicationsNewStyle) {
    const QString before = QApplication::style()->name();
    const QString other =
        before.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ? "windows" : "fusion";
    QWidget window;
    auto* box = new QCheckBox(&window);
    use_indicator_style(box, &window);
    QApplication::setStyle(other);
    auto* wrapped = dynamic_cast<IndicatorStyle*>(box->style());
    ASSERT_NE(wrapped, nullptr);
    ASSERT_NE(wrapped->baseStyle(), nullptr);
    EXPECT_EQ(wrapped->baseStyle()->name().toLower(), other);
    QApplication::setStyle(before);
    EXPECT_EQ(dynamic_cast<IndicatorStyle*>(box->style())->baseStyle()->name(), before);
}

}  // namespace
}  // namespace vireska::testing
