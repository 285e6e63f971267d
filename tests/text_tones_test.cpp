// The coloured texts on light and dark windows: the named colours on light ones, tones of the
// same hues on dark ones that stand out from the window as far as text needs.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <ostream>
#include <string>

#include "app/text_tones.h"
#include "support/app_fixture.h"

namespace vireska::testing {
namespace {

// The contrast text needs against the window: WCAG's 4.5:1 for text, 3:1 for the gray, whose
// texts say that there is nothing to show.
double least_contrast(TextTone tone) {
    return tone == TextTone::gray ? 3.0 : 4.5;
}

const char* named_colour(TextTone tone) {
    switch (tone) {
        case TextTone::size:
            return "darkred";
        case TextTone::total:
            return "darkgreen";
        case TextTone::gray:
            break;
    }
    return "gray";
}

struct Scheme {
    const char* name;
    const char* window;
    const char* window_text;
};

void PrintTo(const Scheme& scheme, std::ostream* out) {
    *out << scheme.name << " (" << scheme.window << ")";
}

// Window colours of the desktops players use, and Qt's own.
const Scheme kBreezeDark{"Breeze Dark", "#2A2E32", "#FCFCFC"};
const Scheme kFusionDark{"Qt's Fusion dark", "#323232", "#F0F0F0"};
const Scheme kFusionLight{"Qt's Fusion", "#EFEFEF", "#000000"};
const Scheme kDarkSchemes[] = {
    kBreezeDark,
    {"Breeze Dark before Plasma 5.22", "#31363B", "#EFF0F1"},
    kFusionDark,
    {"Qt's Windows dark", "#1E1E1E", "#FFFFFF"},
    {"Qt 6.4's Windows dark", "#000000", "#FFFFFF"},
    {"Adwaita dark", "#353535", "#EEEEEC"},
    // Lighter than any of those: the tones themselves fall short and are lightened.
    {"a dim gray", "#5A5A5A", "#FFFFFF"},
};
const Scheme kLightSchemes[] = {
    kFusionLight,
    {"Breeze", "#EFF0F1", "#232627"},
    {"white", "#FFFFFF", "#000000"},
    // Lightness 128/255, just above one half.
    {"a mid gray", "#808080", "#000000"},
};
constexpr TextTone kTones[] = {TextTone::size, TextTone::gray, TextTone::total};

QPalette palette_of(const Scheme& scheme) {
    QPalette palette(QColor(scheme.window), QColor(scheme.window));
    palette.setColor(QPalette::WindowText, QColor(scheme.window_text));
    return palette;
}

bool is_light(const Scheme& scheme) {
    return QColor(scheme.window).lightnessF() > 0.5;
}

// A red for sizes, a green for the total, a neutral gray.
void expect_hue(const QColor& colour, TextTone tone) {
    const int hue = colour.hslHue();
    switch (tone) {
        case TextTone::size:
            EXPECT_TRUE(hue >= 345 || (hue >= 0 && hue <= 15)) << colour.name().toStdString();
            break;
        case TextTone::total:
            EXPECT_TRUE(hue >= 100 && hue <= 140) << colour.name().toStdString();
            break;
        case TextTone::gray:
            EXPECT_EQ(colour.hslSaturation(), 0) << colour.name().toStdString();
            break;
    }
}

TEST(ContrastRatio, FollowsTheWcagFormula) {
    EXPECT_DOUBLE_EQ(contrast_ratio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(contrast_ratio(QColor("#2A2E32"), QColor("#2A2E32")), 1.0);
    // #767676 is the lightest gray that passes 4.5:1 on white; #777777 just fails.
    EXPECT_NEAR(contrast_ratio(QColor("#767676"), Qt::white), 4.54, 0.005);
    EXPECT_NEAR(contrast_ratio(Qt::white, QColor("#777777")), 4.48, 0.005);
    // What the window showed on Breeze Dark before: sizes 1.4, the total 1.8, gray 3.5.
    EXPECT_NEAR(contrast_ratio(QColor("darkred"), QColor("#2A2E32")), 1.37, 0.005);
    EXPECT_NEAR(contrast_ratio(QColor("darkgreen"), QColor("#2A2E32")), 1.84, 0.005);
    EXPECT_NEAR(contrast_ratio(QColor("gray"), QColor("#2A2E32")), 3.46, 0.005);
}

class LightScheme : public ::testing::TestWithParam<Scheme> {};

TEST_P(LightScheme, KeepsTheNamedColours) {
    for (const TextTone tone : kTones) {
        EXPECT_EQ(text_tone(tone, palette_of(GetParam())), QColor(named_colour(tone)))
            << named_colour(tone);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, LightScheme, ::testing::ValuesIn(kLightSchemes));

class DarkScheme : public ::testing::TestWithParam<Scheme> {};

TEST_P(DarkScheme, GetsLegibleTonesOfTheSameHues) {
    const QColor window(GetParam().window);
    for (const TextTone tone : kTones) {
        SCOPED_TRACE(named_colour(tone));
        const QColor colour = text_tone(tone, palette_of(GetParam()));
        EXPECT_GE(contrast_ratio(colour, window), least_contrast(tone));
        expect_hue(colour, tone);
    }
    // The gray still reads as less than the window's own text.
    EXPECT_LT(contrast_ratio(text_tone(TextTone::gray, palette_of(GetParam())), window),
              contrast_ratio(QColor(GetParam().window_text), window));
}

INSTANTIATE_TEST_SUITE_P(Windows, DarkScheme, ::testing::ValuesIn(kDarkSchemes));

TEST(DarkSchemeNoToneCanSuit, GetsWhiteTheMostAnyTextCanStandOut) {
    // Lightness just below one half, so dark; even white stands only 4.3:1 from it.
    const Scheme gray{"a gray just below half", "#7A7A7A", "#FFFFFF"};
    ASSERT_LT(contrast_ratio(Qt::white, QColor(gray.window)), 4.5);
    EXPECT_EQ(text_tone(TextTone::size, palette_of(gray)), QColor(Qt::white));
    EXPECT_EQ(text_tone(TextTone::total, palette_of(gray)), QColor(Qt::white));
    EXPECT_GE(contrast_ratio(text_tone(TextTone::gray, palette_of(gray)), QColor(gray.window)),
              3.0);
}

// The window under an application palette, restored after the test.
class PaletteWindowTest : public AppFixture {
  protected:
    void SetUp() override { make_base_folder(); }
    void TearDown() override {
        AppFixture::TearDown();
        QApplication::setPalette(original_);
    }

    // The label's text against the window it is drawn on: the named colour on a light window,
    // a tone that stands out enough on a dark one.
    void expect_tone(const QLabel* label, TextTone tone, const Scheme& scheme) {
        SCOPED_TRACE(label->text().toStdString() + " on " + scheme.name);
        const QColor window = label->window()->palette().color(QPalette::Window);
        ASSERT_EQ(window, QColor(scheme.window));
        const QColor text = text_colour(label);
        if (is_light(scheme)) {
            EXPECT_EQ(text, QColor(named_colour(tone))) << text.name().toStdString();
        } else {
            EXPECT_GE(contrast_ratio(text, window), least_contrast(tone))
                << text.name().toStdString();
            expect_hue(text, tone);
        }
    }

    QCheckBox* check_box(const char* name) {
        for (auto* box : window->findChildren<QCheckBox*>())
            if (box->text() == name) return box;
        return nullptr;
    }

    // Tracks and fxo hold something, the other three nothing; fxo waits at the gate.
    void start_measuring(Gate& fxo) {
        start([this, &fxo](const std::filesystem::path& path) -> std::uint64_t {
            const std::size_t index = index_of(path);
            if (index == 4) fxo.wait();
            return index == 0 ? 1536 : index == 4 ? 3 * 1024 * 1024 : 0;
        });
    }

    const QPalette original_ = QApplication::palette();
};

class EveryLabelState : public PaletteWindowTest, public ::testing::WithParamInterface<Scheme> {};

TEST_P(EveryLabelState, StandsOutFromTheWindow) {
    const Scheme& scheme = GetParam();
    QApplication::setPalette(palette_of(scheme));
    Gate fxo;
    start_measuring(fxo);
    ASSERT_TRUE(fxo.wait_for_arrival());
    ASSERT_TRUE(
        wait_until([&] { return app->size_labels.at("metashaders2")->text() != "...bytes"; }));

    // Measured: a size, then "0 Bytes"; not yet measured: "...bytes"; the total still 0.
    expect_tone(app->size_labels.at("Tracks"), TextTone::size, scheme);
    expect_tone(app->size_labels.at("Logs"), TextTone::gray, scheme);
    ASSERT_EQ(app->size_labels.at("fxo")->text(), "...bytes");
    expect_tone(app->size_labels.at("fxo"), TextTone::gray, scheme);
    ASSERT_EQ(app->total_size_bytes, 0u);
    expect_tone(app->total_size_label, TextTone::gray, scheme);

    fxo.open();
    ASSERT_TRUE(wait_for_measuring_run());
    expect_tone(app->size_labels.at("fxo"), TextTone::size, scheme);
    ASSERT_GT(app->total_size_bytes, 0u);
    expect_tone(app->total_size_label, TextTone::total, scheme);

    // Nothing selected: the total is 0 Bytes again.
    for (const FolderInfo& folder : folders) check_box(folder.name.c_str())->click();
    ASSERT_EQ(app->total_size_bytes, 0u);
    expect_tone(app->total_size_label, TextTone::gray, scheme);
}

INSTANTIATE_TEST_SUITE_P(Windows, EveryLabelState,
                         ::testing::Values(kBreezeDark, kFusionDark, kFusionLight));

TEST_F(PaletteWindowTest, LabelsFollowAPaletteChangeWhileTheWindowIsOpen) {
    QApplication::setPalette(palette_of(kFusionLight));
    Gate fxo;
    start_measuring(fxo);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(fxo.wait_for_arrival());
    ASSERT_TRUE(
        wait_until([&] { return app->size_labels.at("metashaders2")->text() != "...bytes"; }));
    const QString clean_style = app->clean_button->styleSheet();
    const QString close_style = app->cancel_button->styleSheet();

    // The desktop turns dark, as a new application palette reaches the program.
    QApplication::setPalette(palette_of(kBreezeDark));
    // Top-level windows take a new application palette through a posted event.
    ASSERT_TRUE(wait_until(
        [&] { return window->palette().color(QPalette::Window) == QColor(kBreezeDark.window); }));
    expect_tone(app->size_labels.at("Tracks"), TextTone::size, kBreezeDark);
    expect_tone(app->size_labels.at("Logs"), TextTone::gray, kBreezeDark);
    expect_tone(app->size_labels.at("fxo"), TextTone::gray, kBreezeDark);
    expect_tone(app->total_size_label, TextTone::gray, kBreezeDark);

    // A size that arrives afterwards, and the total, come in the dark tones too.
    fxo.open();
    ASSERT_TRUE(wait_for_measuring_run());
    expect_tone(app->size_labels.at("fxo"), TextTone::size, kBreezeDark);
    expect_tone(app->total_size_label, TextTone::total, kBreezeDark);

    // A palette of the window's own, light again: the named colours come back.
    window->setPalette(palette_of(kFusionLight));
    for (const char* name : {"Tracks", "fxo"})
        expect_tone(app->size_labels.at(name), TextTone::size, kFusionLight);
    for (const char* name : {"Logs", "temp", "metashaders2"})
        expect_tone(app->size_labels.at(name), TextTone::gray, kFusionLight);
    expect_tone(app->total_size_label, TextTone::total, kFusionLight);

    // The buttons keep their own colours throughout.
    EXPECT_EQ(app->clean_button->styleSheet(), clean_style);
    EXPECT_EQ(app->cancel_button->styleSheet(), close_style);
}

}  // namespace
}  // namespace vireska::testing
