#include <QAccessible>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <type_traits>
#include <utility>

#include "app/text_tones.h"
#include "folders/format_size.h"
#include "support/app_fixture.h"
#include "support/shown_texts.h"
#include "texts/texts.h"

namespace vireska::testing {
namespace {

// The cast is unchecked: pass only an element that really is a radio button.
QRadioButton* radio(QWidget* widget) {
    return static_cast<QRadioButton*>(widget);
}
QString title_of(QWidget* widget) {
    return static_cast<QGroupBox*>(widget)->title();
}

// What the window shows in one language, written out as the player reads it.
struct Captions {
    QString title;
    QString lang_menu;
    QString lang_el;
    QString lang_en;
    QString game_folder;
    QString frame_title;
    QString log_header;
    QString clean;
    QString cancel;
    QString total_prefix;
    QString confirm_title;
    QString exit_title;
    QString exit_question;
    QString calc_start;
    QString calc_complete;
};

// The title and the buttons' emoji as code points: an editor may show a missing variation
// selector U+FE0F just as it shows one that is there.
const Captions kGreek = {
    "Vireska \u2708\uFE0F",
    "Γλώσσα Επιλογής",
    shown::kGreekChoiceEl,
    "English",
    shown::kGameFolderCaptionEl,
    "Επιλογή Φακέλων προς Καθαρισμό (Περιεχόμενο)",
    "Καταγραφή Διαδικασίας:",
    shown::kCleanButtonEl,
    "Κλείσιμο \U0001F6AA",
    shown::kTotalSizePrefixEl,
    "Επιβεβαίωση Καθαρισμού",
    "Επιβεβαίωση Εξόδου",
    "Είστε σίγουροι ότι θέλετε να κλείσετε την εφαρμογή;",
    shown::kCalcStartEl,
    shown::kCalcCompleteEl,
};
const Captions kEnglish = {
    "Vireska \u2708\uFE0F",
    "Select Language",
    "Greek",
    "English",
    shown::kGameFolderCaptionEn,
    "Select Folders to Clean (Contents)",
    "Process Log:",
    shown::kCleanButtonEn,
    "Close \U0001F6AA",
    shown::kTotalSizePrefixEn,
    "Confirm Cleanup",
    "Confirm Exit",
    "Are you sure you want to close the application?",
    shown::kCalcStartEn,
    shown::kCalcCompleteEn,
};

const Captions& captions_in(const std::string& language) {
    return language == "el" ? kGreek : kEnglish;
}

// Counts language switches by their mark in the log: each one leaves exactly the start line of
// a measuring run, in the new language.
class SwitchCounter {
  public:
    explicit SwitchCounter(QPlainTextEdit* log)
        : connection_(QObject::connect(log, &QPlainTextEdit::textChanged, [this, log] {
              const QString text = log->toPlainText();
              const bool reset = text == shown::kCalcStartEl || text == shown::kCalcStartEn;
              if (reset && !was_reset_) ++count;
              was_reset_ = reset;
          })) {}
    ~SwitchCounter() { QObject::disconnect(connection_); }
    SwitchCounter(const SwitchCounter&) = delete;
    SwitchCounter& operator=(const SwitchCounter&) = delete;

    int count = 0;

  private:
    bool was_reset_ = false;
    QMetaObject::Connection connection_;
};

// Pixels as the player sees them. The commonest colour of a widget's image is what its text is
// drawn on; ink is whatever stands out from that.
QImage drawn(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor commonest_colour(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

bool is_ink(const QImage& image, int x, int y, const QColor& ground) {
    const QColor pixel = image.pixelColor(x, y);
    return std::max({std::abs(pixel.red() - ground.red()), std::abs(pixel.green() - ground.green()),
                     std::abs(pixel.blue() - ground.blue())}) > 80;
}

// Columns from the first to the last that hold ink, within rows [top, bottom).
std::pair<int, int> ink_columns(const QImage& image, int top, int bottom) {
    const QColor ground = commonest_colour(image);
    int left = image.width();
    int right = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (is_ink(image, x, y, ground)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

int ink_width(const QImage& image) {
    const auto [left, right] = ink_columns(image, 0, image.height());
    return right - left + 1;
}

// The lines of text drawn: runs of rows that hold ink, each as [top, bottom).
std::vector<std::pair<int, int>> ink_lines(const QImage& image) {
    const QColor ground = commonest_colour(image);
    std::vector<std::pair<int, int>> lines;
    bool in_line = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) ink = is_ink(image, x, y, ground);
        if (ink && !in_line) lines.push_back({y, y + 1});
        if (ink) lines.back().second = y + 1;
        in_line = ink;
    }
    return lines;
}

// The longest unbroken run of ink along any row.
int longest_ink_run(const QImage& image) {
    const QColor ground = commonest_colour(image);
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = is_ink(image, x, y, ground) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// How wide the widget's text is drawn, and how wide the same text is in the regular weight of
// the same font, on a widget of the same kind.
template <class Widget>
std::pair<int, int> drawn_and_regular_widths(Widget* widget) {
    Widget regular;
    QFont font = widget->font();
    font.setBold(false);
    regular.setFont(font);
    regular.setText(widget->text());
    // A radio button's mark is ink too: the same on both.
    if constexpr (std::is_base_of_v<QAbstractButton, Widget>)
        regular.setChecked(widget->isChecked());
    regular.resize(regular.sizeHint());
    return {ink_width(drawn(widget)), ink_width(drawn(&regular))};
}

// Lets posted layout requests run, so geometry follows the latest captions.
void settle_layout() {
    // Handling one request can post another, for instance from a child to its parent, so a single
    // pass may leave the geometry half updated.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class WindowTest : public AppFixture {
  protected:
    // Only the folder is made here; each test calls start itself, so it can first remove the
    // folder or choose the measuring function.
    void SetUp() override { make_base_folder(); }

    // Starts with known sizes and waits for the first measuring run to end.
    void start_with_sizes(std::vector<std::uint64_t> sizes) {
        // Sizes are in folder order: Tracks, Logs, temp, metashaders2, fxo. The vector is captured
        // by value because the function is called later, from the measuring run, and at() throws
        // if an entry is lacking.
        start(
            [this, sizes](const std::filesystem::path& path) { return sizes.at(index_of(path)); });
        ASSERT_TRUE(wait_for_measuring_run());
    }

    QCheckBox* check_box(const std::string& name) {
        for (auto* box : window->findChildren<QCheckBox*>())
            if (box->text() == QString::fromStdString(name)) return box;
        // Null when no box has that text, so callers that are not sure of the name check first.
        return nullptr;
    }

    // Every caption the window shows, top to bottom, in a comparable form.
    QStringList shown_captions() {
        return {window->windowTitle(),
                title_of(element("lang_frame")),
                radio(element("rb_el"))->text(),
                radio(element("rb_en"))->text(),
                app->game_folder_caption->text(),
                title_of(element("selection_frame")),
                app->total_size_label->text(),
                static_cast<QLabel*>(element("log_header"))->text(),
                app->clean_button->text(),
                app->cancel_button->text()};
    }
    static QStringList captions_of(const Captions& c, const QString& total) {
        return {c.title,
                c.lang_menu,
                c.lang_el,
                c.lang_en,
                c.game_folder,
                c.frame_title,
                c.total_prefix + total,
                c.log_header,
                c.clean,
                c.cancel};
    }

    // The exit question as the Close button asks it, answered Cancel.
    Asked exit_question() {
        dialogs.asked.clear();
        dialogs.answer = [](const Asked&) { return false; };
        app->cancel_button->click();
        EXPECT_EQ(dialogs.asked.size(), 1u);
        return dialogs.asked.empty() ? Asked{Asked::error, {}, {}} : dialogs.asked.back();
    }
};

TEST_F(WindowTest, StartsInGreekWithEveryFolderSelectedAndNothingMeasured) {
    Gate measuring;
    start([&](const std::filesystem::path&) {
        measuring.wait();
        return std::uint64_t{0};
    });
    ASSERT_TRUE(measuring.wait_for_arrival());

    EXPECT_TRUE(app->started());
    EXPECT_TRUE(radio(element("rb_el"))->isChecked());
    EXPECT_FALSE(radio(element("rb_en"))->isChecked());
    EXPECT_EQ(window->windowTitle(), kGreek.title);
    for (const FolderInfo& folder : folders) {
        QCheckBox* box = check_box(folder.name);
        ASSERT_NE(box, nullptr) << folder.name;
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(folder.is_selected.load());
        EXPECT_EQ(app->size_labels.at(folder.name)->text(), "...bytes");
        EXPECT_EQ(text_colour(app->size_labels.at(folder.name)), QColor("gray"));
    }
    EXPECT_EQ(app->total_size_label->text(),
              QString::fromUtf8("Συνολικό Μέγεθος προς Καθαρισμό: 0 Bytes"));
    EXPECT_EQ(text_colour(app->total_size_label), QColor("gray"));
    EXPECT_FALSE(app->clean_button->isEnabled());
    EXPECT_TRUE(app->cancel_button->isEnabled());
    EXPECT_EQ(log_text(), kGreek.calc_start);
    measuring.open();
    EXPECT_TRUE(wait_for_measuring_run());  // the gate serves every folder, so outlive the run
}

TEST_F(WindowTest, LayoutFollowsTheTable) {
    start_with_sizes({0, 0, 0, 0, 0});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Top to bottom: language, folders, total, log caption, log, buttons.
    const QList<QWidget*> order = {element("lang_frame"), element("selection_frame"),
                                   app->total_size_label, element("log_header"),
                                   app->log_area,         app->clean_button};
    for (int i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->mapTo(window, QPoint(0, 0)).y(),
                  order[i]->mapTo(window, QPoint(0, 0)).y());

    const QFontMetrics courier(app->log_area->font());
    EXPECT_GE(app->log_area->viewport()->width(), 65 * courier.horizontalAdvance('0'));
    EXPECT_GE(app->log_area->viewport()->height(), 10 * courier.lineSpacing());
    EXPECT_TRUE(app->log_area->isReadOnly());
    EXPECT_TRUE(app->log_area->textInteractionFlags() & Qt::TextSelectableByMouse);

    // The buttons share the row; with wider window both grow by the same amount.
    const int clean_before = app->clean_button->width();
    const int close_before = app->cancel_button->width();
    window->resize(window->width() + 200, window->height() + 100);
    ASSERT_TRUE(wait_until([&] { return app->clean_button->width() > clean_before; }));
    EXPECT_NEAR(app->clean_button->width() - clean_before,
                app->cancel_button->width() - close_before, 1);
    EXPECT_NEAR(app->log_area->mapTo(window, QPoint(0, 0)).x() + app->log_area->width() / 2,
                window->width() / 2, 12);
}

// The log's columns line up: a line of narrow letters ends where a line of as many wide ones
// does, as in a fixed-pitch font and in no proportional one.
// What the window draws with comes from the suite's own font set (tests/fonts.conf), not from
// whatever the machine has, so the drawn measures below are the code's, on any machine.
TEST_F(WindowTest, DrawsWithTheSuitesOwnFonts) {
    start_with_sizes({0, 0, 0, 0, 0});
    EXPECT_TRUE(qEnvironmentVariable("FONTCONFIG_FILE").endsWith("/fonts.conf"));
    EXPECT_EQ(QFontInfo(QFont("Helvetica")).family(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(QFont("Courier")).family(), "DejaVu Sans Mono");
    EXPECT_EQ(QFontInfo(app->log_area->font()).family(), "DejaVu Sans Mono");
}

TEST_F(WindowTest, TheLogIsInAFixedPitchFont) {
    start_with_sizes({0, 0, 0, 0, 0});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app->clear_log();
    app->append_log("|iiiiiiiiiiiiiiiiiiii|\n|WWWWWWWWWWWWWWWWWWWW|\n");
    settle_layout();

    const QImage image = drawn(app->log_area->viewport());
    const std::vector<std::pair<int, int>> lines = ink_lines(image);
    ASSERT_GE(lines.size(), 2u);
    const auto [narrow_left, narrow_right] = ink_columns(image, lines[0].first, lines[0].second);
    const auto [wide_left, wide_right] = ink_columns(image, lines[1].first, lines[1].second);
    EXPECT_NEAR(narrow_left, wide_left, 1);
    EXPECT_NEAR(narrow_right, wide_right, 1);
    // Twenty letters and two bars: the line is not a blur of a few pixels.
    EXPECT_GT(wide_right - wide_left, 20 * 4);
}

// The total line and the language choices are bold, the log's caption is underlined: drawn
// wider than in the regular weight, and with a line running under the whole caption.
TEST_F(WindowTest, TheTotalAndTheChoicesAreBoldAndTheLogCaptionUnderlined) {
    start_with_sizes({1024, 0, 0, 0, 0});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const char* language : {"rb_el", "rb_en"}) {
        SCOPED_TRACE(language);
        QTest::mouseClick(radio(element(language)), Qt::LeftButton);
        settle_layout();

        const auto [total, regular_total] = drawn_and_regular_widths(app->total_size_label);
        EXPECT_GT(total, regular_total * 104 / 100);
        for (const char* choice : {"rb_el", "rb_en"}) {
            const auto [width, regular] = drawn_and_regular_widths(radio(element(choice)));
            EXPECT_GT(width, regular * 104 / 100) << choice;
        }

        const QImage caption = drawn(element("log_header"));
        EXPECT_GE(longest_ink_run(caption), ink_width(caption) * 9 / 10);
        // The total line is not underlined: no stroke runs that far along it.
        const QImage total_line = drawn(app->total_size_label);
        EXPECT_LT(longest_ink_run(total_line), ink_width(total_line) / 2);
    }
}

// The folder names are bold, and their sizes in a smaller type: narrower than the same text
// drawn at the names' size.
TEST_F(WindowTest, FolderNamesAreBoldAndTheirSizesSmaller) {
    start_with_sizes({1024, 0, 0, 0, 0});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const FolderInfo& folder : folders) {
        SCOPED_TRACE(folder.name);
        QCheckBox* name = check_box(folder.name);
        ASSERT_NE(name, nullptr);
        const auto [width, regular] = drawn_and_regular_widths(name);
        EXPECT_GT(width, regular * 104 / 100);

        QLabel* size = app->size_labels.at(folder.name);
        QLabel at_names_size;
        QFont font = size->font();
        font.setPointSizeF(name->font().pointSizeF());
        at_names_size.setFont(font);
        at_names_size.setText(size->text());
        at_names_size.resize(at_names_size.sizeHint());
        EXPECT_LT(ink_width(drawn(size)), ink_width(drawn(&at_names_size)) * 96 / 100);
    }
}

// Clean's face is green and Close's red, with white captions that stand out from them, and a
// disabled Clean stays green.
TEST_F(WindowTest, ButtonsAreGreenAndRedWithWhiteCaptions) {
    start_with_sizes({1024, 0, 0, 0, 0});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(app->clean_button->isEnabled());
    const std::pair<QPushButton*, const char*> faces[] = {{app->clean_button, "#28a745"},
                                                          {app->cancel_button, "#dc3545"}};
    for (const auto& [button, face] : faces) {
        SCOPED_TRACE(button->text().toStdString());
        const QImage image = drawn(button);
        EXPECT_EQ(commonest_colour(image).name(), face);
        int white = 0;
        double best_contrast = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::min({pixel.red(), pixel.green(), pixel.blue()}) >= 235) ++white;
                best_contrast = std::max(best_contrast, contrast_ratio(pixel, QColor(face)));
            }
        }
        // The letters' cores are white, not merely light: a caption's worth of pixels.
        EXPECT_GE(white, 40);
        EXPECT_GE(best_contrast, 3.0);
    }

    check_box("Tracks")->click();
    ASSERT_FALSE(app->clean_button->isEnabled());
    EXPECT_EQ(commonest_colour(drawn(app->clean_button)).name(), "#28a745");
}

// Each button is as wide as its caption needs plus an equal share of what the row has left, in
// either language and at any window width.
TEST_F(WindowTest, ButtonsGetTheirCaptionsWidthPlusAnEqualShare) {
    start_with_sizes({0, 0, 0, 0, 0});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QPushButton* clean = app->clean_button;
    QPushButton* close = app->cancel_button;
    QWidget* row = clean->parentWidget();

    for (const char* language : {"rb_el", "rb_en"}) {
        QTest::mouseClick(radio(element(language)), Qt::LeftButton);
        settle_layout();
        if (std::string(language) == "rb_el") {
            // The Greek captions differ in width, so equally wide buttons break the rule.
            ASSERT_GT(std::abs(clean->sizeHint().width() - close->sizeHint().width()), 4);
        }
        for (const int extra : {0, 200}) {
            SCOPED_TRACE(std::string(language) + " +" + std::to_string(extra) + " px");
            const int width = window->minimumWidth() + extra;
            window->resize(width, window->height());
            ASSERT_TRUE(wait_until([&] { return row->width() == width; }));
            settle_layout();

            // The buttons as drawn, two runs of colour on the window's, along a line above their
            // captions and below their rounded corners.
            const QImage image = drawn(row);
            const QColor ground = commonest_colour(image);
            std::vector<std::pair<int, int>> runs;
            const int y = clean->geometry().top() + 4;
            for (int x = 0; x < image.width(); ++x) {
                if (!is_ink(image, x, y, ground)) continue;
                if (runs.empty() || runs.back().second != x - 1) runs.emplace_back(x, x);
                runs.back().second = x;
            }
            ASSERT_EQ(runs.size(), 2u);
            const int clean_drawn = runs[0].second - runs[0].first + 1;
            const int close_drawn = runs[1].second - runs[1].first + 1;
            EXPECT_NEAR(clean_drawn - clean->sizeHint().width(),
                        close_drawn - close->sizeHint().width(), 1);
            EXPECT_GE(clean_drawn, clean->sizeHint().width());
            // The row's 10 px plus each button's 5 px on the outside, 5 + 5 between them.
            EXPECT_EQ(runs[0].first, 15);
            EXPECT_EQ(runs[1].first - runs[0].second - 1, 10);
            EXPECT_EQ(image.width() - 1 - runs[1].second, 15);
        }
    }
}

TEST_F(WindowTest, TabVisitsEveryControlInReadingOrder) {
    start_with_sizes({1024, 0, 0, 0, 0});
    const QStringList chain = tab_chain();
    EXPECT_EQ(chain, (QStringList{kGreek.lang_el, kGreek.lang_en, kGreek.game_folder, "Tracks",
                                  "Logs", "temp", "metashaders2", "fxo", kGreek.log_header,
                                  kGreek.clean, kGreek.cancel}));
    EXPECT_EQ(app->size_labels.at("Tracks")->accessibleName(), "Tracks: 1.0 KB");

    // The Greek choice has the focus at start, never a button that Space would press.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), element("rb_el"));
}

// Enter on a focused button does what Space does, as in Windows' and KDE's dialogs: each key
// on each button, from a fresh start, must give the same outcome.
struct KeyOnButton {
    const char* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The title of the box the window asked, if any, and the language it is in afterwards.
    QString asked;
    const char* language_after;
};

void PrintTo(const KeyOnButton& c, std::ostream* out) {
    *out << c.button << " " << QKeySequence(c.key | c.modifiers).toString().toStdString();
}

class KeyOnButtonTest : public WindowTest, public ::testing::WithParamInterface<KeyOnButton> {};

TEST_P(KeyOnButtonTest, EnterDoesWhatSpaceDoes) {
    const KeyOnButton& c = GetParam();
    start_with_sizes({1024, 0, 0, 0, 0});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const std::map<std::string, QWidget*> buttons = {{"clean", app->clean_button},
                                                     {"close", app->cancel_button},
                                                     {"rb_el", element("rb_el")},
                                                     {"rb_en", element("rb_en")}};
    QWidget* button = buttons.at(c.button);
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    dialogs.answer = [](const Asked&) { return false; };  // No to the cleanup, Cancel to the exit
    SwitchCounter switches(app->log_area);

    QTest::keyClick(button, c.key, c.modifiers);
    ASSERT_TRUE(wait_until([&] { return !app->checking_game_use; }));
    QTest::qWait(50);

    QString asked;
    for (const Asked& box : dialogs.asked) asked += box.title + ";";
    EXPECT_EQ(asked, c.asked.isEmpty() ? QString() : c.asked + ";");
    EXPECT_EQ(app->current_lang, c.language_after);
    const bool switched = c.button == std::string("rb_el") || c.button == std::string("rb_en");
    EXPECT_EQ(switches.count, switched && (c.modifiers & ~Qt::KeypadModifier) == Qt::NoModifier);
}

const KeyOnButton keys_on_buttons[] = {
    {"clean", Qt::Key_Space, Qt::NoModifier, kGreek.confirm_title, "el"},
    {"clean", Qt::Key_Return, Qt::NoModifier, kGreek.confirm_title, "el"},
    {"clean", Qt::Key_Enter, Qt::KeypadModifier, kGreek.confirm_title, "el"},
    {"close", Qt::Key_Space, Qt::NoModifier, kGreek.exit_title, "el"},
    {"close", Qt::Key_Return, Qt::NoModifier, kGreek.exit_title, "el"},
    {"close", Qt::Key_Enter, Qt::KeypadModifier, kGreek.exit_title, "el"},
    {"rb_en", Qt::Key_Space, Qt::NoModifier, "", "en"},
    {"rb_en", Qt::Key_Return, Qt::NoModifier, "", "en"},
    {"rb_en", Qt::Key_Enter, Qt::KeypadModifier, "", "en"},
    {"rb_el", Qt::Key_Space, Qt::NoModifier, "", "el"},
    {"rb_el", Qt::Key_Return, Qt::NoModifier, "", "el"},
    // A shortcut with Enter is not a press.
    {"close", Qt::Key_Return, Qt::ControlModifier, "", "el"},
    {"rb_en", Qt::Key_Return, Qt::ShiftModifier, "", "el"},
};

INSTANTIATE_TEST_SUITE_P(EachButton, KeyOnButtonTest, ::testing::ValuesIn(keys_on_buttons),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             std::string text = name.str();
                             for (char& ch : text)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return text + "_" + std::to_string(info.index);
                         });

TEST_F(WindowTest, EnterOnADisabledCleanDoesNothing) {
    start_with_sizes({0, 0, 0, 0, 0});
    ASSERT_FALSE(app->clean_button->isEnabled());
    QTest::keyClick(app->clean_button, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.asked.empty());
}

// Every caption is the text of the language chosen, and English and back gives exactly the
// Greek ones again: nothing is kept from the other language.
TEST_F(WindowTest, LanguageSwitchThereAndBackShowsEachLanguagesOwnCaptions) {
    start_with_sizes({1024, 0, 0, 0, 0});
    EXPECT_EQ(shown_captions(), captions_of(kGreek, "1.0 KB"));
    const QStringList greek = shown_captions();

    QTest::mouseClick(radio(element("rb_en")), Qt::LeftButton);
    EXPECT_EQ(app->current_lang, "en");
    EXPECT_EQ(shown_captions(), captions_of(kEnglish, "1.0 KB"));
    EXPECT_EQ(log_text(), kEnglish.calc_start);
    const Asked english = exit_question();
    EXPECT_EQ(english.title, kEnglish.exit_title);
    EXPECT_EQ(english.message, kEnglish.exit_question);

    QTest::mouseClick(radio(element("rb_el")), Qt::LeftButton);
    EXPECT_EQ(shown_captions(), captions_of(kGreek, "1.0 KB"));
    EXPECT_EQ(shown_captions(), greek);
    EXPECT_EQ(log_text(), kGreek.calc_start);
    const Asked greek_question = exit_question();
    EXPECT_EQ(greek_question.title, kGreek.exit_title);
    EXPECT_EQ(greek_question.message, kGreek.exit_question);

    // The bytes most easily lost on the way to the screen: the title's variation selector, and
    // the Greek question's mark, an ordinary semicolon rather than U+037E.
    EXPECT_EQ(window->windowTitle().back().unicode(), 0xFE0F);
    ASSERT_FALSE(greek_question.message.isEmpty());
    EXPECT_EQ(greek_question.message.back().unicode(), 0x003B);
}

// Each way of choosing a language, from Greek at start: one choice, one switch, and the check
// mark always agrees with the language.
struct LanguageChoice {
    // Also used as the test's name suffix, so it may hold only letters and digits.
    const char* how;
    const char* button;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they get the
    // button as their argument.
    void (*choose)(QRadioButton* button);
    const char* language_after;
    // How often the log is reset, which can be 1 even when the language stays the same.
    int switches;
};

// GoogleTest finds this overload by the type's namespace and prints the name instead of the raw
// bytes.
void PrintTo(const LanguageChoice& choice, std::ostream* out) {
    *out << choice.how;
}

// Goes through the accessibility interface, as assistive technology does, rather than through
// mouse or key events. A failed assertion leaves only this helper; the test then fails on the
// switch that never came.
void invoke_accessible(QRadioButton* button, const QString& action) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(action);
}

// A click or Space on the language in use still counts as a choice and resets the log, hence 1.
// The arrow key is sent to the Greek button but moves the choice to the English one.
const LanguageChoice language_choices[] = {
    {"MouseClick", "rb_en", [](QRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton); }, "en", 1},
    {"MouseClickOnTheLanguageInUse", "rb_el",
     [](QRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton); }, "el", 1},
    {"Space", "rb_en", [](QRadioButton* b) { QTest::keyClick(b, Qt::Key_Space); }, "en", 1},
    {"SpaceOnTheLanguageInUse", "rb_el", [](QRadioButton* b) { QTest::keyClick(b, Qt::Key_Space); },
     "el", 1},
    {"ArrowKeyFromTheLanguageInUse", "rb_el",
     [](QRadioButton* b) { QTest::keyClick(b, Qt::Key_Right); }, "en", 1},
    {"AccessibleToggle", "rb_en",
     [](QRadioButton* b) { invoke_accessible(b, QAccessibleActionInterface::toggleAction()); },
     "en", 1},
    {"AccessiblePress", "rb_en",
     [](QRadioButton* b) { invoke_accessible(b, QAccessibleActionInterface::pressAction()); }, "en",
     1},
    // The toolkit keeps the one checked button of the group checked; nothing changes.
    {"AccessibleToggleOnTheLanguageInUse", "rb_el",
     [](QRadioButton* b) { invoke_accessible(b, QAccessibleActionInterface::toggleAction()); },
     "el", 0},
};

class LanguageChoiceTest : public WindowTest,
                           public ::testing::WithParamInterface<LanguageChoice> {};

TEST_P(LanguageChoiceTest, GivesExactlyOneSwitch) {
    const LanguageChoice& choice = GetParam();
    start_with_sizes({1024, 0, 0, 0, 0});
    // Arrow keys move within the group only from the button that has the focus.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QRadioButton* button = radio(element(choice.button));
    button->setFocus();
    ASSERT_EQ(log_text(), kGreek.calc_start + kGreek.calc_complete);

    SwitchCounter switches(app->log_area);
    choice.choose(button);
    // The Press action clicks after a short animation.
    EXPECT_TRUE(wait_until([&] { return switches.count >= choice.switches; }));
    QCoreApplication::processEvents();

    EXPECT_EQ(switches.count, choice.switches);
    const std::string language = choice.language_after;
    EXPECT_EQ(app->current_lang, language);
    EXPECT_EQ(app->lang_var, language);
    EXPECT_EQ(app->T, &text_table(language));
    EXPECT_EQ(radio(element("rb_el"))->isChecked(), language == "el");
    EXPECT_EQ(radio(element("rb_en"))->isChecked(), language == "en");
    EXPECT_EQ(title_of(element("selection_frame")), captions_in(language).frame_title);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfChoosing, LanguageChoiceTest,
                         ::testing::ValuesIn(language_choices),
                         [](const auto& info) { return std::string(info.param.how); });

TEST_F(WindowTest, ClickingTheLanguageInUseStillResetsTheLog) {
    start_with_sizes({0, 0, 0, 0, 0});
    ASSERT_EQ(log_text(), kGreek.calc_start + kGreek.calc_complete);
    QTest::mouseClick(radio(element("rb_el")), Qt::LeftButton);
    EXPECT_EQ(log_text(), kGreek.calc_start);
}

TEST_F(WindowTest, TogglingFoldersRecomputesTheTotalAndTheCleanButton) {
    start_with_sizes({1024, 0, 512, 0, 0});
    EXPECT_EQ(app->total_size_bytes, 1536u);
    EXPECT_EQ(text_colour(app->total_size_label), QColor("darkgreen"));
    EXPECT_TRUE(app->clean_button->isEnabled());

    check_box("Tracks")->click();
    EXPECT_FALSE(folders[0].is_selected.load());
    EXPECT_EQ(app->total_size_label->text(), kGreek.total_prefix + "512.0 Bytes");
    EXPECT_TRUE(app->clean_button->isEnabled());

    check_box("temp")->click();
    EXPECT_EQ(app->total_size_bytes, 0u);
    EXPECT_EQ(app->total_size_label->text(), kGreek.total_prefix + "0 Bytes");
    EXPECT_EQ(text_colour(app->total_size_label), QColor("gray"));
    EXPECT_FALSE(app->clean_button->isEnabled());

    // A folder measuring 0 changes nothing.
    check_box("Logs")->click();
    EXPECT_FALSE(app->clean_button->isEnabled());

    // While a cleanup runs, the total follows but the button stays disabled.
    app->cleanup_running = true;
    check_box("Tracks")->click();
    EXPECT_EQ(app->total_size_bytes, 1024u);
    EXPECT_EQ(text_colour(app->total_size_label), QColor("darkgreen"));
    EXPECT_FALSE(app->clean_button->isEnabled());
    app->cleanup_running = false;
    app->recalculate_total_size();
    EXPECT_TRUE(app->clean_button->isEnabled());
}

TEST_F(WindowTest, CancelAtTheExitQuestionKeepsEverything) {
    start_with_sizes({0, 0, 0, 0, 0});
    dialogs.answer = [](const Asked&) { return false; };
    const QString log_before = log_text();

    app->cancel_button->click();
    window->close();  // the close box asks the same question

    ASSERT_EQ(dialogs.asked.size(), 2u);
    for (const Asked& asked : dialogs.asked) {
        EXPECT_EQ(asked.kind, Asked::ok_cancel);
        EXPECT_EQ(asked.title, kGreek.exit_title);
        EXPECT_EQ(asked.message, kGreek.exit_question);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.isNull());
    EXPECT_EQ(log_text(), log_before);
}

TEST_F(WindowTest, OkAtTheExitQuestionEndsTheEventLoop) {
    start_with_sizes({0, 0, 0, 0, 0});
    window->show();
    // Says yes to the exit question only; a dialog of another kind gets false.
    dialogs.answer = [](const Asked& asked) { return asked.kind == Asked::ok_cancel; };
    // The close box, from inside a running event loop, as a user would.
    QTimer::singleShot(0, window, [this] { window->close(); });
    // The code 99 differs from the 0 expected below, so a loop ended by this timer cannot pass for
    // a normal exit.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });  // a hang fails
    EXPECT_EQ(QApplication::exec(), 0);
    // The confirmed exit also destroys the window, which the fixture's guarded pointer shows.
    EXPECT_TRUE(window.isNull());
}

TEST(TopLevelWindowTest, ACloseHandlerThatReplacesItselfRunsToItsEnd) {
    TopLevelWindow window;
    // Shared between the test and the handler's capture, so the use count tells whether the
    // handler still exists.
    auto calls = std::make_shared<int>(0);
    window.on_close_request([&window, calls] {
        window.on_close_request(nullptr);  // as the confirmed exit does
        ++*calls;                          // its own captures must still be there
    });
    window.close();
    EXPECT_EQ(*calls, 1);
    // Back to the test's own reference: the replaced handler was destroyed after it ran and was
    // not kept.
    EXPECT_EQ(calls.use_count(), 1);
}

TEST_F(WindowTest, MissingBaseFolderShowsTheGreekErrorAndMakesNoWidget) {
    // Must come before start, which looks for the folder.
    std::filesystem::remove_all(base_folder_of(folders));
    start();

    EXPECT_FALSE(app->started());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, Asked::error);
    EXPECT_EQ(dialogs.asked[0].title, QString::fromUtf8("Σφάλμα"));
    EXPECT_EQ(dialogs.asked[0].message,
              QString::fromUtf8("Δεν βρέθηκε ο βασικός φάκελος DCS: ") +
                  QString::fromStdString(base_folder_of(folders).string()));
    EXPECT_TRUE(window->findChildren<QWidget*>().isEmpty());
    // No measuring may begin for a folder that is not there.
    EXPECT_EQ(workers.running(), 0);
}

// The box names the usual place first, then the other places looked in, one to a line; where
// there are many (Steam libraries, prefixes), it stays at six lines and counts the rest.
TEST_F(WindowTest, MissingBaseFolderNamesTheOtherPlacesInAtMostSixLines) {
    std::filesystem::remove_all(base_folder_of(folders));
    const QString first_line = QString::fromUtf8("Δεν βρέθηκε ο βασικός φάκελος DCS: ") +
                               QString::fromStdString(base_folder_of(folders).string());
    const auto place = [this](int i) {
        return home.path() / ("prefix-" + std::to_string(i)) / "Saved Games" / "DCS";
    };
    struct Case {
        // Places looked in besides the usual one, how many of them get a line of their own, and
        // how many are only counted in the last line.
        int others;
        int named;
        int counted;
    };
    // Five others fill the box: 1 + 5 = 6 lines. With six, a line goes to the count, so 4 are
    // named and 6 - 4 = 2 counted, again 1 + 4 + 1 = 6. For 3998 the count is 3994.
    for (const Case c :
         {Case{0, 0, 0}, Case{1, 1, 0}, Case{5, 5, 0}, Case{6, 4, 2}, Case{3998, 4, 3994}}) {
        // The fixture is shared by all cases, so the places and the recorded dialogs of the
        // previous one must go first.
        also_looked_in.clear();
        for (int i = 0; i < c.others; ++i) also_looked_in.push_back(place(i));
        dialogs.asked.clear();
        start();

        EXPECT_FALSE(app->started());
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].title, QString::fromUtf8("Σφάλμα"));
        QStringList expected{first_line};
        for (int i = 0; i < c.named; ++i) expected << QString::fromStdString(place(i).string());
        if (c.counted > 0) {
            expected
                << QString::fromUtf8("…και %1 ακόμη θέσεις όπου έγινε αναζήτηση").arg(c.counted);
        }
        EXPECT_EQ(dialogs.asked[0].message.split('\n'), expected) << c.others;
        EXPECT_TRUE(window->findChildren<QWidget*>().isEmpty());
        // Drops this case's application before the next start makes another.
        app.reset();
    }
}

// With the game's folder in a moved Saved Games folder or a prefix, the player can tell which
// one the tool works on.
TEST_F(WindowTest, EachCheckBoxShowsItsFolderPathAsATooltip) {
    start();
    for (const FolderInfo& folder : folders) {
        QCheckBox* box = check_box(folder.name);
        ASSERT_NE(box, nullptr) << folder.name;
        EXPECT_EQ(box->toolTip(), QString::fromStdString(folder.path.string())) << folder.name;
    }
    // Lets the run finish before the fixture and its folders are torn down.
    ASSERT_TRUE(wait_for_measuring_run());
}

}  // namespace
}  // namespace vireska::testing
