#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <mutex>

#include "app/game_folder_line.h"
#include "folders/base_folder.h"
#include "folders/clear_folder.h"
#include "folders/format_size.h"
#include "support/app_fixture.h"
#include "support/shown_texts.h"

namespace vireska::testing {
namespace {

namespace fs = std::filesystem;
using namespace shown;

const char* const kProtonSavedGames =
    ".local/share/Steam/steamapps/compatdata/223750/pfx/drive_c/users/steamuser/Saved Games";

// A player with three game folders: the live DCS, an old DCS.openbeta (the fixture's own) and a
// server's folder in Steam's prefix, whose path is far wider than the window.
class GameFolderChoiceTest : public AppFixture {
  protected:
    // Makes only the base folders of the two extra lists. known_sizes works from the path alone,
    // and the cleaning test writes the files it needs.
    void SetUp() override {
        make_base_folder();
        for (const FolderList* list : {&live, &server})
            fs::create_directories(base_folder_of(*list));
    }

    // Index 0 is the live folder, 1 the fixture's own and 2 the server's. The indexes and totals
    // in the tests rest on this order.
    std::vector<FolderList*> game_folders() { return {&live, &folders, &server}; }

    // Which game folder, in the drop-down's order, a folder to clean belongs to.
    std::size_t game_folder_of(const fs::path& path) {
        const std::vector<FolderList*> all = game_folders();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (path.parent_path() == base_folder_of(*all[i])) return i;
        // ADD_FAILURE records the failure but does not leave the function, so an index one past
        // the last is still returned.
        ADD_FAILURE() << "not a folder of any game folder: " << path;
        return all.size();
    }

    // Row `row` of game folder `game` holds (game + 1) × (row + 1) KB, so no size is another's.
    static std::uint64_t size_of(std::size_t game, std::size_t row) {
        // Row 0 is 1, 2 and 3 KB in the three game folders, and the five rows add up to 15, 30 and
        // 45 KB, which the totals below build on.
        return (game + 1) * (row + 1) * 1024;
    }
    AppServices::Measure known_sizes() {
        return [this](const fs::path& path) {
            const std::size_t game = game_folder_of(path);
            std::size_t row = 0;
            // The row is the name's place in FOLDER_NAMES. expect_shown counts rows through the
            // list itself, so both must have the same order.
            while (row < FOLDER_NAMES.size() && FOLDER_NAMES[row] != path.filename().string())
                ++row;
            return size_of(game, row);
        };
    }

    QComboBox* choice() const { return app->game_folder_choice; }

    QCheckBox* check_box(std::string_view name) const {
        for (auto* box : window->findChildren<QCheckBox*>())
            if (box->text() == QString::fromUtf8(name.data(), static_cast<int>(name.size())))
                return box;
        return nullptr;
    }

    // The labels, check boxes and tooltips show game folder `game`, measured or not.
    void expect_shown(std::size_t game, bool measured) {
        const FolderList& list = *game_folders()[game];
        // Compares addresses: the app must work on the very list it was given, since the tests
        // read the ticks and sizes back from their own lists.
        EXPECT_EQ(app->folders_data, &list);
        for (std::size_t row = 0; row < list.size(); ++row) {
            const FolderInfo& folder = list[row];
            QCheckBox* box = check_box(folder.name);
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isChecked(), folder.is_selected.load()) << folder.name;
            EXPECT_EQ(box->toolTip(), QString::fromStdString(folder.path.string()));
            const QString size = measured ? QString::fromStdString(format_size(size_of(game, row)))
                                          : QStringLiteral("...bytes");
            EXPECT_EQ(app->size_labels.at(folder.name)->text(), size) << folder.name;
            if (!measured) {
                EXPECT_EQ(text_colour(app->size_labels.at(folder.name)), QColor("gray"));
            }
        }
    }

    // Waits for the run of the shown folder to end, whatever older runs still do (in Greek).
    bool wait_for_shown_run() {
        const QString lines = QString(kCalcStartEl) + kCalcCompleteEl;
        return wait_until([&] { return log_text() == lines; });
    }

    FolderList live = make_folders_in(home.path() / "Saved Games" / "DCS");
    FolderList server = make_folders_in(home.path() / kProtonSavedGames / "DCS.dcs_serverrelease");
};

// With one game folder there is nothing to choose, but the window still says which folder
// Clean will empty: a read-only line in the drop-down's place, under the same caption.
TEST_F(GameFolderChoiceTest, OneGameFolderIsShownAsAReadOnlyLine) {
    for (FolderList* list : {&server, &folders}) {
        SCOPED_TRACE(base_folder_of(*list).string());
        if (window.isNull()) window = new TopLevelWindow;
        start_with({list}, known_sizes());
        ASSERT_TRUE(wait_for_measuring_run());
        EXPECT_EQ(app->game_folder_choice, nullptr);
        EXPECT_TRUE(window->findChildren<QComboBox*>().isEmpty());
        GameFolderLine* line = app->game_folder_line;
        ASSERT_NE(line, nullptr);
        // Tab reaches it between the language and the folders.
        EXPECT_EQ(tab_chain().mid(0, 4),
                  (QStringList{kGreekChoiceEl, "English", kGameFolderCaptionEl, "Tracks"}));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        const QString path = QString::fromStdString(base_folder_of(*list).string());
        EXPECT_TRUE(line->isReadOnly());
        EXPECT_EQ(line->toolTip(), path);
        EXPECT_EQ(line->accessibleDescription(), path);
        EXPECT_EQ(line->accessibleName(), kGameFolderCaptionEl);
        EXPECT_EQ(app->game_folder_caption->text(), kGameFolderCaptionEl);
        EXPECT_EQ(app->game_folder_caption->buddy(), line);
        // Shown whole where it fits, else elided in the middle within the line's width: both
        // ends stay, the start of the path and the game folder's own name.
        const QString shown = line->text();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width());
        if (shown != path) {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(path.startsWith(shown.section(QChar(0x2026), 0, 0)));
            EXPECT_TRUE(path.endsWith(shown.section(QChar(0x2026), 1)));
        }
        if (list == &server) {
            EXPECT_NE(shown, path);
        }
        EXPECT_TRUE(shown.endsWith(list == &server ? "/DCS.dcs_serverrelease" : "/DCS.openbeta"));

        // Typing changes nothing, and copying gives the whole path.
        line->setFocus();
        QTest::keyClicks(line, "x");
        QTest::keyClick(line, Qt::Key_Backspace);
        EXPECT_EQ(line->text(), shown);
        QTest::keySequence(line, QKeySequence::Copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), path);

        // Above the folder group, below the language group; the window no wider than its log.
        EXPECT_LT(line->mapTo(window, QPoint(0, 0)).y(),
                  element("selection_frame")->mapTo(window, QPoint(0, 0)).y());
        EXPECT_GT(line->mapTo(window, QPoint(0, 0)).y(),
                  element("lang_frame")->mapTo(window, QPoint(0, 0)).y());
        EXPECT_EQ(window->width(), app->log_area->width() + 20);

        QTest::mouseClick(static_cast<QRadioButton*>(element("rb_en")), Qt::LeftButton);
        EXPECT_EQ(app->game_folder_caption->text(), kGameFolderCaptionEn);
        EXPECT_EQ(line->accessibleName(), kGameFolderCaptionEn);
        EXPECT_EQ(line->accessibleDescription(), path);
        workers.wait_until_idle();
        app.reset();
        delete window.data();
    }
}

TEST_F(GameFolderChoiceTest, SeveralAreListedInOrderAndTheFirstIsShown) {
    start_with(game_folders(), known_sizes());
    ASSERT_TRUE(wait_for_measuring_run());
    ASSERT_NE(choice(), nullptr);

    ASSERT_EQ(choice()->count(), 3);
    EXPECT_EQ(choice()->currentIndex(), 0);
    const std::vector<FolderList*> all = game_folders();
    for (int i = 0; i < 3; ++i) {
        const QString path = QString::fromStdString(base_folder_of(*all[i]).string());
        EXPECT_EQ(choice()->itemData(i, Qt::ToolTipRole).toString(), path);
        const QString shown = choice()->itemText(i);
        // Elided in the middle where it is too wide: both ends stay, which tell folders apart.
        if (shown != path) {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(path.startsWith(shown.section(QChar(0x2026), 0, 0)));
            EXPECT_TRUE(path.endsWith(shown.section(QChar(0x2026), 1)));
        }
    }
    EXPECT_NE(choice()->itemText(2), choice()->itemData(2, Qt::ToolTipRole).toString());
    EXPECT_TRUE(choice()->itemText(2).endsWith("/DCS.dcs_serverrelease"));
    EXPECT_EQ(choice()->toolTip(), QString::fromStdString(base_folder_of(live).string()));
    expect_shown(0, true);

    // The caption names the drop-down, for the keyboard and a screen reader.
    EXPECT_EQ(app->game_folder_caption->text(), kGameFolderCaptionEl);
    EXPECT_EQ(app->game_folder_caption->buddy(), choice());
    EXPECT_EQ(choice()->accessibleName(), kGameFolderCaptionEl);
    const QStringList chain = tab_chain();
    EXPECT_EQ(chain.mid(0, 4),
              (QStringList{kGreekChoiceEl, "English", kGameFolderCaptionEl, "Tracks"}));

    // The row goes above the folder group, and the window keeps its width with one folder.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_LT(choice()->mapTo(window, QPoint(0, 0)).y(),
              element("selection_frame")->mapTo(window, QPoint(0, 0)).y());
    EXPECT_GT(choice()->mapTo(window, QPoint(0, 0)).y(),
              element("lang_frame")->mapTo(window, QPoint(0, 0)).y());
    TopLevelWindow one_folder_window;
    {
        VireskaApp one(one_folder_window, folders, AppServices{dialogs, workers, known_sizes()});
        workers.wait_until_idle();
        EXPECT_EQ(window->sizeHint().width(), one_folder_window.sizeHint().width());
    }
}

TEST_F(GameFolderChoiceTest, ChoosingAnotherShowsItsFoldersAndMeasuresThem) {
    Gate second_measured;
    const AppServices::Measure sizes = known_sizes();
    start_with(game_folders(), [&](const fs::path& path) {
        if (game_folder_of(path) == 1) second_measured.wait();
        return sizes(path);
    });
    ASSERT_TRUE(wait_for_measuring_run());
    check_box("Tracks")->click();  // the live folder's Tracks stays
    ASSERT_FALSE(live[0].is_selected.load());

    QTest::keyClick(choice(), Qt::Key_Down);
    ASSERT_EQ(choice()->currentIndex(), 1);
    EXPECT_EQ(choice()->toolTip(), QString::fromStdString(base_folder_of(folders).string()));
    expect_shown(1, false);
    EXPECT_TRUE(check_box("Tracks")->isChecked());
    EXPECT_EQ(log_text(), kCalcStartEl);
    EXPECT_EQ(app->total_size_label->text(), QString(kTotalSizePrefixEl) + "0 Bytes");
    EXPECT_FALSE(app->clean_button->isEnabled());

    ASSERT_TRUE(second_measured.wait_for_arrival());
    second_measured.open();
    ASSERT_TRUE(wait_for_measuring_run());
    expect_shown(1, true);
    EXPECT_EQ(app->total_size_label->text(), QString(kTotalSizePrefixEl) + "30.0 KB");
    EXPECT_TRUE(app->clean_button->isEnabled());

    // Back again: the live folder's own choice is still there.
    QTest::keyClick(choice(), Qt::Key_Up);
    ASSERT_TRUE(wait_for_measuring_run());
    expect_shown(0, true);
    EXPECT_FALSE(check_box("Tracks")->isChecked());
    EXPECT_EQ(app->total_size_label->text(), QString(kTotalSizePrefixEl) + "14.0 KB");
    EXPECT_TRUE(folders[0].is_selected.load());
}

TEST_F(GameFolderChoiceTest, ALanguageSwitchChangesTheCaptionAndKeepsTheChoice) {
    start_with(game_folders(), known_sizes());
    ASSERT_TRUE(wait_for_measuring_run());
    choice()->setCurrentIndex(2);
    ASSERT_TRUE(wait_for_measuring_run());

    QTest::mouseClick(static_cast<QRadioButton*>(element("rb_en")), Qt::LeftButton);
    EXPECT_EQ(app->game_folder_caption->text(), kGameFolderCaptionEn);
    EXPECT_EQ(choice()->accessibleName(), kGameFolderCaptionEn);
    EXPECT_EQ(choice()->currentIndex(), 2);
    expect_shown(2, true);
    EXPECT_EQ(app->total_size_label->text(), QString(kTotalSizePrefixEn) + "45.0 KB");
    EXPECT_EQ(log_text(), kCalcStartEn);
    EXPECT_EQ(workers.running(), 0);
}

// A run of the folder shown before, still walking when another is chosen, changes nothing that
// the window shows of the new one: not its labels, not its total, not its log.
TEST_F(GameFolderChoiceTest, ALateRunOfTheFolderShownBeforeChangesNothingShown) {
    Gate first_run;
    const AppServices::Measure sizes = known_sizes();
    start_with(game_folders(), [&](const fs::path& path) {
        if (game_folder_of(path) == 0) first_run.wait();
        return sizes(path);
    });
    ASSERT_TRUE(first_run.wait_for_arrival());

    QTest::keyClick(choice(), Qt::Key_Down);
    ASSERT_TRUE(wait_for_shown_run());
    expect_shown(1, true);
    const QString total = app->total_size_label->text();
    ASSERT_EQ(workers.running(), 1);

    first_run.open();
    ASSERT_TRUE(wait_until([&] { return workers.running() == 0; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    expect_shown(1, true);
    EXPECT_EQ(app->total_size_label->text(), total);
    EXPECT_EQ(log_text(), QString(kCalcStartEl) + kCalcCompleteEl);
    EXPECT_EQ(live[0].size_bytes.load(), size_of(0, 0));  // it did measure, for its own records
}

// The folder shown when Yes is answered is the one emptied, and no other; the drop-down waits
// until the cleanup is over.
TEST_F(GameFolderChoiceTest, CleanEmptiesOnlyTheChosenFolderAndTheDropDownWaits) {
    for (FolderList* list : game_folders()) {
        for (const FolderInfo& folder : *list) write_file(folder.path / "data.bin", 1000);
    }
    Gate emptying;
    std::mutex mutex;
    std::vector<fs::path> emptied;
    start_with(game_folders(), nullptr, [&](const fs::path& path, ClearSink& sink) {
        emptying.wait();
        {
            std::lock_guard lock(mutex);
            emptied.push_back(path);
        }
        return clear_folder(path, sink);
    });
    ASSERT_TRUE(wait_for_measuring_run());
    QTest::keyClick(choice(), Qt::Key_Down);
    QTest::keyClick(choice(), Qt::Key_Down);
    ASSERT_TRUE(wait_for_measuring_run());
    ASSERT_EQ(app->folders_data, &server);

    press_clean();
    ASSERT_TRUE(emptying.wait_for_arrival());
    EXPECT_FALSE(choice()->isEnabled());
    QTest::keyClick(choice(), Qt::Key_Up);
    EXPECT_EQ(choice()->currentIndex(), 2);
    EXPECT_EQ(app->folders_data, &server);

    bool enabled_at_completion = true;
    dialogs.answer = [&](const Asked& asked) {
        if (asked.kind == Asked::information) enabled_at_completion = choice()->isEnabled();
        return true;
    };
    emptying.open();
    ASSERT_TRUE(wait_until([&] { return !app->cleanup_running; }));
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_FALSE(enabled_at_completion);
    EXPECT_TRUE(choice()->isEnabled());

    std::vector<fs::path> expected;
    for (const FolderInfo& folder : server) expected.push_back(folder.path);
    EXPECT_EQ(emptied, expected);
    for (std::size_t game = 0; game < 3; ++game) {
        for (const FolderInfo& folder : *game_folders()[game]) {
            EXPECT_EQ(fs::exists(folder.path / "data.bin"), game != 2) << folder.path;
            EXPECT_TRUE(fs::is_directory(folder.path));
        }
    }
}

// A cleanup never changes which game folder comes first at the next start. The live DCS was
// played an hour ago; beside it lies an old DCS.openbeta whose replays the player keeps.
struct OrderCase {
    const char* name;
    bool clean_the_old_one;  // chosen in the drop-down; else the live one, shown first
    bool untick_tracks;
};

class CleanupKeepsTheOrderTest : public AppFixture,
                                 public ::testing::WithParamInterface<OrderCase> {
  protected:
    void SetUp() override {
        make_base_folder();
        for (FolderList* list : {&live, &folders}) {
            for (const FolderInfo& folder : *list) write_file(folder.path / "data.bin", 1000);
        }
        write_file(folders[0].path / "replay.trk", 5000);
        const auto played = [](const FolderList& list, std::chrono::hours ago) {
            write_text(list[1].path / "dcs.log", "log");
            date_back(list[1].path / "dcs.log", ago);
            date_back(list[1].path, ago);
        };
        played(live, std::chrono::hours(1));
        played(folders, std::chrono::hours(24 * 90));
    }

    // The game folders as the next start finds them, in their order.
    std::vector<FolderList*> found() {
        std::vector<FolderList*> lists;
        for (const fs::path& folder : find_base_folders(home.path(), PlacesToLook{}).base_folders)
            lists.push_back(folder == base_folder_of(live) ? &live : &folders);
        return lists;
    }

    void clean_and_wait() {
        press_clean();
        ASSERT_TRUE(wait_until([&] { return !app->cleanup_running; }));
        ASSERT_TRUE(wait_for_measuring_run());
    }

    FolderList live = make_folders_in(home.path() / "Saved Games" / "DCS");
};

TEST_P(CleanupKeepsTheOrderTest, TheLiveFolderStaysFirstAndTheOldReplaysStay) {
    const OrderCase& c = GetParam();
    const std::vector<FolderList*> live_first{&live, &folders};
    ASSERT_EQ(found(), live_first);
    start_with(found());
    ASSERT_TRUE(wait_for_measuring_run());
    if (c.clean_the_old_one) {
        app->game_folder_choice->setCurrentIndex(1);
        ASSERT_TRUE(wait_for_measuring_run());
    }
    if (c.untick_tracks) window->findChildren<QCheckBox*>()[0]->click();
    clean_and_wait();
    const FolderList& cleaned = c.clean_the_old_one ? folders : live;
    EXPECT_FALSE(fs::exists(cleaned[1].path / "dcs.log"));
    EXPECT_EQ(fs::exists(cleaned[0].path / "data.bin"), c.untick_tracks);
    EXPECT_EQ(found(), live_first);
    const bool replays_kept = !c.clean_the_old_one || c.untick_tracks;
    EXPECT_EQ(fs::exists(folders[0].path / "replay.trk"), replays_kept);

    // The next start shows the live folder, every box ticked, and a habitual Clean empties it
    // alone: the old folder's replays the player kept are still there.
    workers.wait_until_idle();
    app.reset();
    delete window.data();
    window = new TopLevelWindow;
    start_with(found());
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_EQ(app->folders_data, &live);
    clean_and_wait();
    EXPECT_EQ(fs::exists(folders[0].path / "replay.trk"), replays_kept);
    EXPECT_FALSE(fs::exists(live[0].path / "data.bin"));
    EXPECT_EQ(found(), live_first);
}

INSTANTIATE_TEST_SUITE_P(Cleanups, CleanupKeepsTheOrderTest,
                         ::testing::Values(OrderCase{"TheOldFolderWithTracksUnticked", true, true},
                                           OrderCase{"TheOldFolderWhole", true, false},
                                           OrderCase{"TheLiveFolder", false, false}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vireska::testing
