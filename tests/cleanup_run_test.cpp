#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "folders/clear_folder.h"
#include "folders/path_text.h"
#include "support/app_fixture.h"
#include "support/shown_texts.h"

namespace vireska::testing {
namespace {

namespace fs = std::filesystem;
using namespace shown;

// What a run's log lines and its boxes say, as the player reads them, in one language.
struct RunTexts {
    const char* deleting;        // then the path and "...\n"
    const char* complete;        // then the path and "\n"
    const char* error;           // then the path, ": " and the reason
    const char* missing;         // then the path and `skipped`
    const char* skipped;         // the missing-folder line's end
    const char* errors_title;    // the box after a run in which a folder failed
    const char* errors_message;  // then the names of the folders that failed
};

constexpr RunTexts kGreek{
    kDeletingEl,
    kDeleteCompleteEl,
    kDeleteErrorEl,
    kFolderNotExistEl,
    kSkippedEl,
    "Ολοκλήρωση με σφάλματα",
    "Δεν ήταν δυνατό να αδειάσουν πλήρως οι φάκελοι: ",
};

constexpr RunTexts kEnglish{
    kDeletingEn,
    kDeleteCompleteEn,
    kDeleteErrorEn,
    kFolderNotExistEn,
    kSkippedEn,
    "Completed with errors",
    "These folders could not be fully emptied: ",
};

const RunTexts& texts_in(std::string_view lang) {
    return lang == "el" ? kGreek : kEnglish;
}

// Passes lines on, and after the first one calls `hold`.
class HoldAfterFirstEvent final : public ClearSink {
  public:
    HoldAfterFirstEvent(ClearSink& inner, std::function<void()> hold)
        : inner_(inner), hold_(std::move(hold)) {}

    void report(const ClearEvent& event) override {
        inner_.report(event);
        if (events_++ == 0) hold_();
    }

  private:
    ClearSink& inner_;
    std::function<void()> hold_;
    int events_ = 0;
};

class CleanupRunTest : public AppFixture {
  protected:
    void SetUp() override {
        make_base_folder();
        // Sparse files: 1.5 GB in all, costing no disk.
        write_file(folders[0].path / "mission.trk", 1024ull * 1024 * 1024, true);
        // The sizes add up to 1024 + 256 + 128 + 64 + 64 = 1536 MB, the 1.5 GB that the label and
        // the confirmation must show. The leading dot makes this a hidden file, which has to be
        // counted and deleted like the others.
        write_file(folders[1].path / ".hidden.log", 256ull * 1024 * 1024, true);
        // Two levels deep, so emptying this folder has to remove nested directories as well as
        // files.
        write_file(folders[2].path / "a" / "b" / "scratch.bin", 128ull * 1024 * 1024, true);
        write_file(folders[3].path / "pack" / "shader.cso", 64ull * 1024 * 1024, true);
        write_file(folders[4].path / "effect.fxo", 64ull * 1024 * 1024, true);
        // Something outside the folders, reachable through a link inside one of them.
        write_text(canary / "keep.txt", "keep me");
        // Emptying must remove the link itself and not follow it; expect_canary_intact checks the
        // target afterwards.
        fs::create_directory_symlink(canary, folders[0].path / "link-to-canary");
    }

    // Starts with the real file-system work. `inside` runs on the worker inside each folder's
    // emptying, with the folder's index: after its first line, before anything is deleted.
    void start_real(std::function<void(std::size_t)> inside = nullptr) {
        start(nullptr, [this, inside](const fs::path& path, ClearSink& sink) {
            const std::size_t index = index_of(path);
            {
                std::lock_guard lock(mutex_);
                cleared_.push_back(index);
            }
            HoldAfterFirstEvent held(sink, [&] {
                if (inside) inside(index);
            });
            return clear_folder(path, held);
        });
        ASSERT_TRUE(wait_for_measuring_run());
    }

    // Returns a copy made under the lock, as the worker may still be adding to the vector.
    std::vector<std::size_t> cleared() {
        std::lock_guard lock(mutex_);
        return cleared_;
    }

    // The cast is unchecked, so `key` must name a radio button.
    void switch_to(const char* key) {
        QTest::mouseClick(static_cast<QRadioButton*>(element(key)), Qt::LeftButton);
    }

    // The directory check comes first because is_empty throws on a missing path and is also true
    // for a file of zero bytes.
    bool folder_is_empty(std::size_t index) const {
        return fs::is_directory(folders[index].path) && fs::is_empty(folders[index].path);
    }

    // Answers every box yes and keeps in `log` the log as it stood when a box of `kind` opened.
    void keep_log_when_asked(Asked::Kind kind, QString& log) {
        // `log` is captured by reference and filled later, so the caller's string must live until
        // the box has been answered.
        dialogs.answer = [this, kind, &log](const Asked& asked) {
            if (asked.kind == kind) log = log_text();
            return true;
        };
    }

    // "keep me" is 7 bytes, so a deleted, emptied or rewritten file of another length is noticed.
    void expect_canary_intact() const { EXPECT_EQ(fs::file_size(canary / "keep.txt"), 7u); }

    // What the log looks like after folder `index` was emptied in `lang`.
    QString emptied_lines(std::size_t index, const char* lang) const {
        const QString path = path_of(index);
        return texts_in(lang).deleting + path + "...\n" + texts_in(lang).complete + path + "\n";
    }

    // The error line of folder `index`, which is a file where a folder should be.
    QString not_a_folder_line(std::size_t index, const char* lang) const {
        const QString path = path_of(index);
        return texts_in(lang).error + path + ": " +
               QString::fromStdString(std::generic_category().message(ENOTDIR)) + " [" + path + "]";
    }

    QString path_of(std::size_t index) const {
        return QString::fromStdString(folders[index].path.string());
    }

    // Must stay declared before `canary`, whose initialiser reads this directory's path; members
    // are initialised in declaration order.
    TempDir outside{"vireska-outside"};
    fs::path canary = outside.path() / "canary";

  private:
    // Guards cleared_, which the worker writes and the test thread reads.
    std::mutex mutex_;
    std::vector<std::size_t> cleared_;
};

TEST_F(CleanupRunTest, EmptiesEverySelectedFolderWithALiveLogAndMeasuresAgain) {
    Gate held;
    start_real([&](std::size_t index) {
        if (index == 0) held.wait();
    });
    switch_to("rb_en");
    ASSERT_EQ(app->total_size_label->text(), "Total Size to Clean: 1.5 GB");

    QString log_at_completion;
    dialogs.answer = [&](const Asked& asked) {
        if (asked.kind == Asked::information) {
            log_at_completion = log_text();
            EXPECT_EQ(app->clean_button->text(), "Complete");
            EXPECT_FALSE(app->clean_button->isEnabled());
            EXPECT_TRUE(app->cancel_button->isEnabled());
            EXPECT_TRUE(app->cleanup_running);
        }
        return true;
    };
    press_clean();

    ASSERT_EQ(dialogs.asked.size(), 1u);  // the completion box waits for the held worker
    EXPECT_EQ(dialogs.asked[0].kind, Asked::yes_no);
    EXPECT_EQ(dialogs.asked[0].title, "Confirm Cleanup");
    EXPECT_EQ(dialogs.asked[0].message,
              "The contents of the selected folders will be deleted, with a total size of 1.5 GB. "
              "Do you want to continue?");

    // Running: both buttons disabled, the log restarted.
    ASSERT_TRUE(held.wait_for_arrival());
    EXPECT_TRUE(app->cleanup_running);
    EXPECT_EQ(app->clean_button->text(), "Cleaning in progress...");
    EXPECT_FALSE(app->clean_button->isEnabled());
    EXPECT_FALSE(app->cancel_button->isEnabled());
    const QString tracks = QString::fromStdString(folders[0].path.string());
    EXPECT_TRUE(wait_until(
        [&] { return log_text() == kCleanStartEn + (kEnglish.deleting + tracks) + "...\n"; }));
    held.open();

    ASSERT_TRUE(wait_until([&] { return !log_at_completion.isEmpty(); }));
    QString expected = kCleanStartEn;
    for (std::size_t i = 0; i < folders.size(); ++i) expected += emptied_lines(i, "en");
    expected += "\n--- Cleanup complete. 5 folders processed. ---\n";
    EXPECT_EQ(log_at_completion, expected);
    EXPECT_EQ(dialogs.asked.back().title, "Complete");
    EXPECT_EQ(dialogs.asked.back().message, "Cleanup completed successfully!");

    // Then a measuring run: everything is gone, the folders stay.
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_EQ(log_text(), QString(kCalcStartEn) + kCalcCompleteEn);
    EXPECT_FALSE(app->cleanup_running);
    EXPECT_EQ(app->clean_button->text(), "Complete");
    EXPECT_FALSE(app->clean_button->isEnabled());
    EXPECT_EQ(app->total_size_label->text(), "Total Size to Clean: 0 Bytes");
    for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_TRUE(folder_is_empty(i)) << i;
    expect_canary_intact();
}

TEST_F(CleanupRunTest, NoAtTheConfirmationChangesNothing) {
    start_real();
    dialogs.answer = [](const Asked&) { return false; };
    const QString log_before = log_text();
    press_clean();

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, Asked::yes_no);
    EXPECT_EQ(dialogs.asked[0].title, "Επιβεβαίωση Καθαρισμού");
    // The question mark is the semicolon U+003B, as Greek writes it.
    EXPECT_EQ(dialogs.asked[0].message,
              "Πρόκειται να διαγραφεί το περιεχόμενο των επιλεγμένων φακέλων με συνολικό μέγεθος "
              "1.5 GB. Θέλετε να συνεχίσετε\u003B");
    EXPECT_EQ(log_text(), log_before);
    EXPECT_TRUE(app->clean_button->isEnabled());
    EXPECT_EQ(app->clean_button->text(), kCleanButtonEl);
    EXPECT_TRUE(app->cancel_button->isEnabled());
    EXPECT_FALSE(app->cleanup_running);
    EXPECT_TRUE(wait_until([&] { return workers.running() == 0; }));
    EXPECT_TRUE(fs::exists(folders[0].path / "mission.trk"));
}

TEST_F(CleanupRunTest, SelectionIsReadWhenTheWorkerReachesEachFolder) {
    Gate held;
    start_real([&](std::size_t index) {
        if (index == 0) held.wait();
    });
    QCheckBox* temp = nullptr;
    QCheckBox* logs = nullptr;
    for (auto* box : window->findChildren<QCheckBox*>()) {
        if (box->text() == "temp") temp = box;
        if (box->text() == "Logs") logs = box;
    }
    QString log_at_completion;
    keep_log_when_asked(Asked::information, log_at_completion);
    logs->click();  // not selected at the start of the run
    press_clean();
    ASSERT_TRUE(held.wait_for_arrival());
    temp->click();  // deselected before the worker gets there: spared
    logs->click();  // selected before the worker gets there: included
    held.open();

    ASSERT_TRUE(wait_until([&] { return !log_at_completion.isEmpty(); }));
    QString expected = kCleanStartEl;
    for (const std::size_t i : {0u, 1u, 3u, 4u}) expected += emptied_lines(i, "el");
    expected += kSummaryPrefixEl + QString("4") + kSummarySuffixEl;
    EXPECT_EQ(log_at_completion, expected);
    EXPECT_EQ(dialogs.asked.back().kind, Asked::information);
    EXPECT_EQ(dialogs.asked.back().title, "Ολοκλήρωση");
    EXPECT_EQ(dialogs.asked.back().message, "Ο καθαρισμός ολοκληρώθηκε επιτυχώς!");
    EXPECT_EQ(cleared(), (std::vector<std::size_t>{0, 1, 3, 4}));
    EXPECT_TRUE(fs::exists(folders[2].path / "a" / "b" / "scratch.bin"));
    EXPECT_TRUE(folder_is_empty(1));
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_EQ(app->clean_button->text(), "Ολοκλήρωση");
}

TEST_F(CleanupRunTest, LanguageSwitchDuringARunKeepsTheRunsLanguageForItsLines) {
    Gate held;
    start_real([&](std::size_t index) {
        if (index == 2) held.wait();
    });
    QString log_at_completion;
    keep_log_when_asked(Asked::information, log_at_completion);
    press_clean();
    ASSERT_TRUE(held.wait_for_arrival());
    EXPECT_EQ(app->clean_button->text(), "Καθαρισμός σε εξέλιξη...");
    // Let the lines written so far land before switching.
    const QString temp = path_of(2);
    QString begun = kCleanStartEl;
    for (std::size_t i = 0; i < 2; ++i) begun += emptied_lines(i, "el");
    begun += kGreek.deleting + temp + "...\n";
    ASSERT_TRUE(wait_until([&] { return log_text() == begun; })) << log_text().toStdString();

    switch_to("rb_en");
    EXPECT_EQ(log_text(), kCalcStartEn);
    EXPECT_EQ(app->clean_button->text(), kCleanButtonEn);
    EXPECT_FALSE(app->clean_button->isEnabled());
    held.open();

    ASSERT_TRUE(wait_until([&] { return !log_at_completion.isEmpty(); }));
    QString expected = kCalcStartEn + (kGreek.complete + temp) + "\n";
    for (std::size_t i = 3; i < folders.size(); ++i) expected += emptied_lines(i, "el");
    expected += "\n--- Cleanup complete. 5 folders processed. ---\n";
    EXPECT_EQ(log_at_completion, expected);
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_EQ(app->clean_button->text(), "Complete");
}

TEST_F(CleanupRunTest, AFolderThatFailsIsNamedInAWarningInsteadOfSuccess) {
    // "Logs" is a file where a folder should be: listing it fails.
    fs::remove_all(folders[1].path);
    write_text(folders[1].path, "not a folder");
    start_real();
    press_clean();
    ASSERT_TRUE(wait_until([&] { return dialogs.asked.size() >= 2; }));

    const Asked& outcome = dialogs.asked[1];
    EXPECT_EQ(outcome.kind, Asked::warning);
    EXPECT_EQ(outcome.title, "Ολοκλήρωση με σφάλματα");
    EXPECT_EQ(outcome.message, "Δεν ήταν δυνατό να αδειάσουν πλήρως οι φάκελοι: Logs");
    EXPECT_EQ(outcome.details, not_a_folder_line(1, "el"));
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_TRUE(fs::is_regular_file(folders[1].path));
    EXPECT_TRUE(folder_is_empty(0));
    EXPECT_TRUE(folder_is_empty(4));
    expect_canary_intact();
}

// A folder whose name holds every kind of character that Qt's text layout ends a line or a
// paragraph at (found by trying each character in a log area: the separators U+2028 and U+2029,
// and U+FDD0 and U+FDD1, which its documents keep for frames), besides other controls and
// noncharacters: each log line stays one block of one line, the name written escaped.
TEST_F(CleanupRunTest, ALineOrParagraphSeparatorInAFolderNameStaysOnItsLogLine) {
    const std::string breaking =
        "\n\x1e\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xEF\xB7\x90\xEF\xB7\x91\xEF\xBF\xBF\xF4\x8F\xBF"
        "\xBE";
    const fs::path odd = outside.path() / ("odd" + breaking + "name");
    fs::create_directories(odd / "Tracks");
    write_text(odd / "Tracks" / "mission.trk", "track");
    start(nullptr, [&](const fs::path& path, ClearSink& sink) {
        return clear_folder(odd / path.filename(), sink);
    });
    ASSERT_TRUE(wait_for_measuring_run());
    switch_to("rb_en");

    QString expected = kCleanStartEn;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const QString path =
            QString::fromStdString(path_log_text(odd / folders[i].path.filename()));
        expected += i == 0 ? kEnglish.deleting + path + "...\n" + kEnglish.complete + path + "\n"
                           : kEnglish.missing + path + kEnglish.skipped + "\n";
    }
    expected += "\n--- Cleanup complete. 5 folders processed. ---\n";
    EXPECT_TRUE(expected.contains(
        "odd\\x0A\\x1E\\xC2\\x85\\xE2\\x80\\xA8\\xE2\\x80\\xA9\\xEF\\xB7\\x90\\xEF\\xB7\\x91"
        "\\xEF\\xBF\\xBF\\xF4\\x8F\\xBF\\xBEname"));

    QString log;
    int blocks = 0;
    std::vector<int> lines_per_block;
    dialogs.answer = [&](const Asked& asked) {
        if (asked.kind == Asked::information) {
            log = log_text();
            const QTextDocument* document = app->log_area->document();
            blocks = document->blockCount();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                QTextLayout layout(block.text(), app->log_area->font());
                layout.beginLayout();
                int lines = 0;
                for (QTextLine line = layout.createLine(); line.isValid();
                     line = layout.createLine()) {
                    line.setLineWidth(1e6);  // no wrapping: only a forced break makes a line
                    ++lines;
                }
                layout.endLayout();
                lines_per_block.push_back(lines);
            }
        }
        return true;
    };
    app->clean_button->click();
    ASSERT_TRUE(wait_until([&] { return blocks > 0; }));

    EXPECT_EQ(log, expected);
    EXPECT_EQ(blocks, expected.count('\n') + 1);  // the last block is the empty one after "\n"
    for (std::size_t i = 0; i < lines_per_block.size(); ++i) {
        EXPECT_EQ(lines_per_block[i], 1) << "block " << i;
    }
}

// The warning is modal and the measuring run after it clears the log, so the box itself keeps
// the reasons: the error lines, as the log showed them, in the run's language, whatever the
// language is when the box comes.
struct DetailsCase {
    const char* run_language;  // chosen before Clean
    const char* box_language;  // chosen while the run is under way, where it differs
};

void PrintTo(const DetailsCase& c, std::ostream* out) {
    *out << "run " << c.run_language << ", box " << c.box_language;
}

class FailureDetailsTest : public CleanupRunTest,
                           public ::testing::WithParamInterface<DetailsCase> {};

TEST_P(FailureDetailsTest, HoldTheErrorLinesInTheRunsLanguage) {
    const DetailsCase& c = GetParam();
    // "Logs" and "fxo" are files where folders should be: listing them fails.
    for (const std::size_t failing : {std::size_t{1}, std::size_t{4}}) {
        fs::remove_all(folders[failing].path);
        write_text(folders[failing].path, "not a folder");
    }
    Gate held;
    start(nullptr, [&](const fs::path& path, ClearSink& sink) {
        if (index_of(path) == 2) held.wait();
        return clear_folder(path, sink);
    });
    ASSERT_TRUE(wait_for_measuring_run());
    switch_to(std::string(c.run_language) == "el" ? "rb_el" : "rb_en");
    QString log_at_warning;
    keep_log_when_asked(Asked::warning, log_at_warning);
    press_clean();
    ASSERT_TRUE(held.wait_for_arrival());
    const bool switched = std::string(c.run_language) != c.box_language;
    if (switched) switch_to(std::string(c.box_language) == "el" ? "rb_el" : "rb_en");
    held.open();
    ASSERT_TRUE(wait_until(
        [&] { return !dialogs.asked.empty() && dialogs.asked.back().kind == Asked::warning; }));

    const Asked& box = dialogs.asked.back();
    EXPECT_EQ(box.title, texts_in(c.box_language).errors_title);
    EXPECT_EQ(box.message, texts_in(c.box_language).errors_message + QString("Logs, fxo"));
    // The reason follows the path: the system's message and what it failed at.
    const QStringList details = box.details.split('\n');
    EXPECT_EQ(details, (QStringList{not_a_folder_line(1, c.run_language),
                                    not_a_folder_line(4, c.run_language)}));
    // Without a switch, exactly the error lines the log shows.
    if (!switched) {
        QStringList logged;
        for (const QString& line : log_at_warning.split('\n'))
            if (line.startsWith(texts_in(c.run_language).error)) logged << line;
        EXPECT_EQ(details, logged);
    }
    ASSERT_TRUE(wait_for_measuring_run());
}

INSTANTIATE_TEST_SUITE_P(Languages, FailureDetailsTest,
                         ::testing::Values(DetailsCase{"el", "el"}, DetailsCase{"en", "en"},
                                           DetailsCase{"el", "en"}, DetailsCase{"en", "el"}),
                         [](const auto& info) {
                             return std::string(info.param.run_language) + "_then_" +
                                    info.param.box_language;
                         });

TEST_F(CleanupRunTest, FailedFolderStillCountsInTheSummary) {
    fs::remove_all(folders[1].path);
    write_text(folders[1].path, "not a folder");
    start_real();
    QString log_at_warning;
    keep_log_when_asked(Asked::warning, log_at_warning);
    press_clean();
    ASSERT_TRUE(wait_until([&] { return !log_at_warning.isEmpty(); }));
    QString expected = kCleanStartEl;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        expected += i == 1
                        ? kGreek.deleting + path_of(i) + "...\n" + not_a_folder_line(i, "el") + "\n"
                        : emptied_lines(i, "el");
    }
    expected += kSummaryPrefixEl + QString("5") + kSummarySuffixEl;
    EXPECT_EQ(log_at_warning, expected);
}

// An emptying step that throws instead of reporting: before any line, or after its deleting
// line, and something that is not even a std::exception.
struct ThrowingStep {
    const char* name;
    bool writes_deleting_line;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*fail)();
    // The English text expected after the path and ": " in the folder's error line.
    const char* reason_en;
};

// GoogleTest finds this by argument-dependent lookup and prints the step's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ThrowingStep& step, std::ostream* out) {
    *out << step.name;
}

// The text in parentheses is what the exception's what() returns, which for bad_alloc depends on
// the standard library. A thrown int has no such text, so its reason stops at "unexpected error".
const ThrowingStep throwing_steps[] = {
    {"OutOfMemoryBeforeAnyLine", false, [] { throw std::bad_alloc(); },
     "unexpected error (std::bad_alloc)"},
    {"NonStandardExceptionAfterTheDeletingLine", true, [] { throw 42; }, "unexpected error"},
};

// Reuses the cleanup fixture and runs its test once for each row of throwing_steps.
class CleanupExceptionTest : public CleanupRunTest,
                             public ::testing::WithParamInterface<ThrowingStep> {};

TEST_P(CleanupExceptionTest, CostsThatFolderOnlyAndTheRunGoesOn) {
    const ThrowingStep& step = GetParam();
    const std::size_t failing = 2;  // "temp"
    start(nullptr, [&](const fs::path& path, ClearSink& sink) {
        if (index_of(path) == failing) {
            if (step.writes_deleting_line) sink.report({ClearEvent::Kind::started, path});
            step.fail();
        }
        return clear_folder(path, sink);
    });
    ASSERT_TRUE(wait_for_measuring_run());
    switch_to("rb_en");
    QString log_at_warning;
    keep_log_when_asked(Asked::warning, log_at_warning);
    press_clean();
    ASSERT_TRUE(wait_until([&] { return !log_at_warning.isEmpty(); }));

    EXPECT_EQ(dialogs.asked.back().title, "Completed with errors");
    EXPECT_EQ(dialogs.asked.back().message, "These folders could not be fully emptied: temp");
    QString expected = kCleanStartEn;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i != failing) {
            expected += emptied_lines(i, "en");
            continue;
        }
        const QString path = path_of(i);
        if (step.writes_deleting_line) expected += kEnglish.deleting + path + "...\n";
        expected += kEnglish.error + path + ": " + step.reason_en + "\n";
    }
    expected += "\n--- Cleanup complete. 5 folders processed. ---\n";
    EXPECT_EQ(log_at_warning, expected);

    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_FALSE(app->cleanup_running);
    EXPECT_TRUE(app->cancel_button->isEnabled());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i == failing) continue;
        EXPECT_TRUE(folder_is_empty(i)) << i;
    }
    EXPECT_TRUE(fs::exists(folders[failing].path / "a" / "b" / "scratch.bin"));
    expect_canary_intact();
}

// The names become part of the test names, so they may hold letters and digits but no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(ThrowingSteps, CleanupExceptionTest, ::testing::ValuesIn(throwing_steps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanupRunTest, ClosingDuringARunStopsAfterTheCurrentFolder) {
    Gate held;
    start_real([&](std::size_t index) {
        // Held in the second folder, so there is one folder already done, one begun and three not
        // yet reached.
        if (index == 1) held.wait();
    });
    press_clean();
    ASSERT_TRUE(held.wait_for_arrival());
    const std::size_t boxes_before = dialogs.asked.size();
    window->close();  // the close box still asks, though Close is disabled
    ASSERT_EQ(dialogs.asked.size(), boxes_before + 1);
    EXPECT_EQ(dialogs.asked.back().kind, Asked::ok_cancel);
    // Deletion asked for through deleteLater waits for the event loop, so it is forced here. The
    // window must be gone while the worker is still held, to show that the worker can finish
    // without it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());

    held.open();
    // The disk and the record are checked once the worker has stopped; earlier, an untouched
    // folder might simply not have been reached yet.
    workers.wait_until_idle();
    // "Logs" was begun, so it is emptied to the end; nothing after it is touched.
    EXPECT_EQ(cleared(), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(folder_is_empty(1));
    EXPECT_TRUE(fs::exists(folders[2].path / "a" / "b" / "scratch.bin"));
    EXPECT_TRUE(fs::exists(folders[4].path / "effect.fxo"));
    EXPECT_EQ(dialogs.asked.size(), boxes_before + 1);  // no completion box
}

// Folder 4 is the last, so once the gate opens the worker has just that folder to finish before it
// reports completion.
TEST_F(CleanupRunTest, ACompletionPostedWhileTheExitQuestionIsOpenRunsAsUsual) {
    Gate held;
    start_real([&](std::size_t index) {
        if (index == 4) held.wait();
    });
    press_clean();
    ASSERT_TRUE(held.wait_for_arrival());
    dialogs.answer = [&](const Asked& asked) {
        // The same callback is entered again for the completion box while the exit question is
        // still being answered, and this line answers that inner call.
        if (asked.kind != Asked::ok_cancel) return true;
        // While the question is open, the worker finishes and its completion is handled.
        held.open();
        EXPECT_TRUE(wait_until([&] { return dialogs.asked.back().kind == Asked::information; }));
        EXPECT_TRUE(app->cancel_button->isEnabled());
        // Declining keeps the window open, so the measuring run that follows the cleanup can still
        // take place in it.
        return false;  // Cancel
    };
    window->close();
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_FALSE(window.isNull());
    EXPECT_FALSE(app->cleanup_running);
}

TEST_F(CleanupRunTest, AWorkerThatCannotStartLeavesBothButtonsUsable) {
    start_real();
    Workers failing([](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    // The same records in a second window whose threads never start.
    QPointer<TopLevelWindow> other = new TopLevelWindow;
    ScriptedDialogs other_dialogs;
    VireskaApp stuck(*other, folders, AppServices{other_dialogs, failing});
    stuck.recalculate_total_size();
    ASSERT_TRUE(stuck.clean_button->isEnabled());

    stuck.clean_button->click();
    EXPECT_FALSE(stuck.cleanup_running);
    EXPECT_TRUE(stuck.clean_button->isEnabled());
    EXPECT_EQ(stuck.clean_button->text(), kCleanButtonEl);
    EXPECT_TRUE(stuck.cancel_button->isEnabled());
    ASSERT_EQ(other_dialogs.asked.size(), 2u);
    EXPECT_EQ(other_dialogs.asked[1].kind, Asked::error);
    EXPECT_EQ(other_dialogs.asked[1].title, "Σφάλμα");
    // The system's own words for why no thread could be started follow.
    const QString reason = QString::fromStdString(std::generic_category().message(EAGAIN));
    EXPECT_EQ(other_dialogs.asked[1].message, "Δεν ήταν δυνατή η εκκίνηση της εργασίας: " + reason);

    // The same in English.
    static_cast<QRadioButton*>(stuck.ui_elements.at("rb_en"))->click();
    stuck.clean_button->click();
    EXPECT_EQ(stuck.clean_button->text(), kCleanButtonEn);
    ASSERT_EQ(other_dialogs.asked.size(), 4u);
    EXPECT_EQ(other_dialogs.asked[3].kind, Asked::error);
    EXPECT_EQ(other_dialogs.asked[3].title, "Error");
    EXPECT_EQ(other_dialogs.asked[3].message, "Could not start the task: " + reason);
    EXPECT_TRUE(fs::exists(folders[0].path / "mission.trk"));
    delete other.data();
}

}  // namespace
}  // namespace vireska::testing
