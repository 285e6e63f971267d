// Clean asks first whether the game is using the folder shown: while it is, a box says so
// instead of the confirmation, and nothing else changes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <mutex>

#include "support/app_fixture.h"
#include "support/shown_texts.h"

namespace vireska::testing {
namespace {

namespace fs = std::filesystem;

// Drives the window with a scripted game check in place of the real one. SetUp installs a game_use
// that records the folder it was asked about and returns the answer the test has set, so a test
// sets its answer before pressing Clean. The check runs apart from the test's thread, which is why
// answer_ and asked_about_ are shared under mutex_. A test that needs to look at the window during
// the check points gate_ at a Gate, waits for the check to arrive there, and opens it to let the
// answer through.
class GameRunningTest : public AppFixture {
  protected:
    void SetUp() override {
        make_base_folder();
        // With 1 MB here and 2 MB in folder 4, a total shows which of the two are selected.
        write_file(folders[1].path / "dcs.log", 1024 * 1024);
        write_file(folders[4].path / "effect.fxo", 2 * 1024 * 1024);
        game_use = [this](const fs::path& game_folder) {
            std::lock_guard lock(mutex_);
            asked_about_.push_back(game_folder);
            // Waits with mutex_ held, so while the gate is closed a test must not call answer or
            // asked_about: they would block until it opens.
            if (gate_ != nullptr) gate_->wait();
            return answer_;
        };
    }

    void answer(GameUse use) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(use);
    }
    std::vector<fs::path> asked_about() {
        std::lock_guard lock(mutex_);
        return asked_about_;
    }

    // What a player sees of the window, to compare before and after the box.
    QStringList state() const {
        QStringList seen{log_text(), app->clean_button->text(),
                         app->clean_button->isEnabled() ? "clean on" : "clean off",
                         app->cancel_button->isEnabled() ? "close on" : "close off",
                         app->total_size_label->text()};
        for (const QCheckBox* box : window->findChildren<QCheckBox*>())
            seen << box->text() + (box->isChecked() ? " on" : " off");
        for (const auto& [name, label] : app->size_labels) seen << label->text();
        return seen;
    }

    fs::path base() const { return folders[0].path.parent_path(); }

    // Null lets the check answer at once. Set it before start(), so that no check is reading it at
    // the time.
    Gate* gate_ = nullptr;

  private:
    std::mutex mutex_;
    GameUse answer_;
    std::vector<fs::path> asked_about_;
};

// Process ids count up from 4000 and only the first is DCS.exe: holders(7) gives DCS.exe 4000,
// then wineserver 4001 to 4006.
std::vector<GameHolder> holders(int count) {
    std::vector<GameHolder> named;
    for (int i = 0; i < count; ++i)
        named.push_back({i == 0 ? "DCS.exe" : "wineserver", 4000u + static_cast<unsigned>(i)});
    return named;
}

TEST_F(GameRunningTest, TheBoxComesInsteadOfTheQuestionAndNothingChanges) {
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    // The window starts in Greek, so the test switches before it compares English text, and before
    // it takes the snapshot.
    QTest::mouseClick(static_cast<QRadioButton*>(element("rb_en")), Qt::LeftButton);
    answer({true, holders(7)});
    const QStringList before = state();

    press_clean();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, Asked::warning);
    EXPECT_EQ(dialogs.asked[0].title, "DCS is running");
    // Five of the seven holders are listed, 4000 to 4004, and the other two are only counted.
    EXPECT_EQ(dialogs.asked[0].message,
              "DCS is running from this folder, so nothing was cleaned:\n" +
                  QString::fromStdString(base().string()) +
                  "\n\nDCS.exe (process 4000)\nwineserver (process 4001)\n"
                  "wineserver (process 4002)\nwineserver (process 4003)\n"
                  "wineserver (process 4004)\n…and 2 more\n\n"
                  "Quit the game, then press Clean again.");
    EXPECT_EQ(asked_about(), std::vector<fs::path>{base()});
    // Work still running could change the window later, so the comparison waits until no worker is
    // left.
    EXPECT_TRUE(wait_until([&] { return workers.running() == 0; }));
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(fs::exists(folders[1].path / "dcs.log"));
    EXPECT_TRUE(fs::exists(folders[4].path / "effect.fxo"));

    // Once the game has quit, Clean asks as usual.
    answer({});
    // Declining keeps the files; the test only needs to see that the question was asked.
    dialogs.answer = [](const Asked&) { return false; };
    press_clean();
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].kind, Asked::yes_no);
    EXPECT_EQ(dialogs.asked[1].title, "Confirm Cleanup");
}

TEST_F(GameRunningTest, InGreekAndWithoutAProgramToName) {
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    // With no holders the list is left out whole, and the folder is followed directly by the
    // advice to quit.
    answer({true, {}});  // Windows's sharing probe: the log is held, by whom is not known
    press_clean();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "Το DCS εκτελείται");
    EXPECT_EQ(dialogs.asked[0].message,
              "Το DCS εκτελείται από αυτόν τον φάκελο, οπότε δεν καθαρίστηκε τίποτα:\n" +
                  QString::fromStdString(base().string()) +
                  "\n\nΚλείστε το παιχνίδι και πατήστε ξανά Καθαρισμός.");
}

TEST_F(GameRunningTest, CleanWaitsDisabledWhileTheCheckRuns) {
    Gate gate;
    gate_ = &gate;
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Qt moves the focus on when the focused widget is disabled, so Clean has to hold it
    // beforehand for the last check to mean anything.
    app->clean_button->setFocus();
    ASSERT_TRUE(app->clean_button->hasFocus());
    app->clean_button->click();
    // From here the check is known to be under way and cannot finish until the gate opens.
    ASSERT_TRUE(gate.wait_for_arrival());
    EXPECT_FALSE(app->clean_button->isEnabled());
    // Neither a toggle nor a language switch enables it meanwhile.
    window->findChildren<QCheckBox*>()[4]->click();
    QTest::mouseClick(static_cast<QRadioButton*>(element("rb_en")), Qt::LeftButton);
    EXPECT_FALSE(app->clean_button->isEnabled());
    EXPECT_TRUE(dialogs.asked.empty());

    // Set before the gate opens, because the question can come as soon as the check returns.
    dialogs.answer = [](const Asked&) { return false; };
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !dialogs.asked.empty(); }));
    EXPECT_EQ(dialogs.asked[0].kind, Asked::yes_no);
    // The total was 3 MB when Clean was clicked. The box toggled during the check took off the 2
    // MB of folder 4, so the question states the selection as it is when asked, not as it was at
    // the click.
    EXPECT_EQ(dialogs.asked[0].message,
              "The contents of the selected folders will be deleted, with a total size of 1.0 MB. "
              "Do you want to continue?");
    EXPECT_TRUE(app->clean_button->isEnabled());
    // The keyboard focus is back on Clean, not on Close.
    EXPECT_TRUE(app->clean_button->hasFocus());
}

// Space pressed twice on Clean: the second press lands where the focus went when Clean was
// disabled, and must neither ask to quit nor ask anything else: with the window active, and with
// it inactive, as on an X server without a window manager, where keys still reach it.
class SecondPressWhileTheCheckRuns : public GameRunningTest,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(SecondPressWhileTheCheckRuns, DoesNothing) {
    const bool window_active = GetParam();
    Gate gate;
    gate_ = &gate;
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    window->show();
    QWidget elsewhere;  // another program's window, holding the activation
    if (window_active) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    } else {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        ASSERT_FALSE(window->isActiveWindow());
    }
    app->clean_button->setFocus();
    ASSERT_EQ(window->focusWidget(), app->clean_button);
    QTest::keyClick(app->clean_button, Qt::Key_Space);
    ASSERT_TRUE(gate.wait_for_arrival());
    dialogs.answer = [](const Asked&) { return false; };
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // To the window's focus, as a key pressed on the window goes, active or not.
        QWidget* focused = window->focusWidget();
        QTest::keyClick(focused != nullptr ? focused : window.data(), key);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_NE(window->focusWidget(), app->cancel_button);

    gate.open();
    ASSERT_TRUE(wait_until([&] { return !dialogs.asked.empty(); }));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, Asked::yes_no);
    EXPECT_EQ(window->focusWidget(), app->clean_button);
    EXPECT_TRUE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Window, SecondPressWhileTheCheckRuns, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Active" : "Inactive");
                         });

// The game starts while the confirmation is open: the cleanup worker asks again before it
// deletes anything, deletes nothing and shows the same box.
TEST_F(GameRunningTest, TheGameStartedWhileTheQuestionWasOpen) {
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    QTest::mouseClick(static_cast<QRadioButton*>(element("rb_en")), Qt::LeftButton);
    dialogs.answer = [this](const Asked& asked) {
        if (asked.kind == Asked::yes_no) answer({true, holders(1)});
        return true;
    };
    press_clean();
    ASSERT_TRUE(wait_until([&] { return dialogs.asked.size() == 2; }));
    EXPECT_EQ(dialogs.asked[0].kind, Asked::yes_no);
    EXPECT_EQ(dialogs.asked[1].kind, Asked::warning);
    EXPECT_EQ(dialogs.asked[1].title, "DCS is running");
    EXPECT_EQ(dialogs.asked[1].message,
              "DCS is running from this folder, so nothing was cleaned:\n" +
                  QString::fromStdString(base().string()) +
                  "\n\nDCS.exe (process 4000)\n\nQuit the game, then press Clean again.");
    EXPECT_EQ(asked_about(), (std::vector<fs::path>{base(), base()}));
    EXPECT_TRUE(fs::exists(folders[1].path / "dcs.log"));
    EXPECT_TRUE(fs::exists(folders[4].path / "effect.fxo"));
    EXPECT_TRUE(log_text().endsWith("DCS is running from this folder, so nothing was cleaned: " +
                                    QString::fromStdString(base().string()) + "\n"))
        << log_text().toStdString();
    // The window is as before the run: Clean may be pressed again once the game has quit.
    EXPECT_TRUE(wait_until([&] { return workers.running() == 0; }));
    EXPECT_FALSE(app->cleanup_running);
    EXPECT_EQ(app->clean_button->text(), shown::kCleanButtonEn);
    EXPECT_TRUE(app->clean_button->isEnabled());
    EXPECT_TRUE(app->cancel_button->isEnabled());
}

TEST_F(GameRunningTest, AFailedCheckLeavesTheChoiceToThePlayer) {
    // Replaces the check from SetUp before start(). A check that throws leads to the usual
    // question, just as an answer of no use does.
    game_use = [](const fs::path&) -> GameUse { throw std::runtime_error("no /proc"); };
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    dialogs.answer = [](const Asked&) { return false; };
    press_clean();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, Asked::yes_no);
}

// With several game folders, the one shown is asked about, and the drop-down waits meanwhile.
TEST_F(GameRunningTest, OnlyTheFolderShownIsAskedAbout) {
    TempDir other_home{"vireska-other"};
    FolderList server = make_folders_to_clear(other_home.path());
    // Only the second game folder itself is created, with nothing in it to clear.
    fs::create_directories(server[0].path.parent_path());
    Gate gate;
    gate_ = &gate;
    // Two lists give the drop-down a choice; the first one, whose parent is base(), is the one
    // shown.
    start_with({&folders, &server});
    ASSERT_TRUE(wait_for_measuring_run());
    app->clean_button->click();
    ASSERT_TRUE(gate.wait_for_arrival());
    EXPECT_FALSE(app->game_folder_choice->isEnabled());
    dialogs.answer = [](const Asked&) { return false; };
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !dialogs.asked.empty(); }));
    EXPECT_TRUE(app->game_folder_choice->isEnabled());
    // One entry: the second folder was never asked about, and the first only once. Reading it is
    // possible here because the gate is open.
    EXPECT_EQ(asked_about(), std::vector<fs::path>{base()});
}

}  // namespace
}  // namespace vireska::testing
