#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/clear_folder.h"
#include "folders/folder_info.h"
#include "folders/game_in_use.h"
#include "folders/measure.h"
#include "texts/texts.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vireska {

class ContentsArea;
class Dialogs;
class GameFolderLine;
class Poster;
class TopLevelWindow;
class Workers;

// What the window needs from outside: message boxes, worker threads, the two file-system
// operations and the question whether the game is using a folder. Tests substitute any of them.
struct AppServices {
    using Measure = std::function<std::uint64_t(const std::filesystem::path&)>;
    using Clear = std::function<ClearOutcome(const std::filesystem::path&, ClearSink&)>;

    Dialogs& dialogs;
    Workers& workers;
    Measure measure = [](const std::filesystem::path& path) { return get_folder_size(path); };
    Clear clear = [](const std::filesystem::path& path, ClearSink& sink) {
        return clear_folder(path, sink);
    };
    using GameUseCheck = std::function<GameUse(const std::filesystem::path& game_folder)>;
    GameUseCheck game_use = [](const std::filesystem::path& game_folder) {
        return game_folder_use(game_folder);
    };
    // Other places the base folder was looked for, in order, named too should it be missing.
    std::vector<std::filesystem::path> also_looked_in = {};
};

// The one window: five folders to pick, their sizes, the total, a log and two buttons, in
// Greek or English; where the player has several game folders, a drop-down above the five
// chooses which one they are in. Everything here runs on the window thread; workers reach it
// only through posted calls.
class VireskaApp {
  public:
    // `game_folders` holds each game folder's five records, the one to show first at the front;
    // they live as long as the application and are never copied.
    VireskaApp(TopLevelWindow& master, std::vector<FolderList*> game_folders, AppServices services);
    // A player with one game folder.
    VireskaApp(TopLevelWindow& master, FolderList& folders, AppServices services);
    ~VireskaApp();
    VireskaApp(const VireskaApp&) = delete;
    VireskaApp& operator=(const VireskaApp&) = delete;

    // False when the base folder was missing: the error box has been shown, no widget made.
    bool started() const { return started_; }

    void create_widgets();
    void update_texts();
    void on_language_change();
    void on_closing();
    void recalculate_total_size();
    // Shows the game folder at `index` of `game_folders` and measures it.
    void on_game_folder_change(int index);

    // Measuring run, of the records shown when it starts.
    void calculate_sizes_and_update_gui();
    void calculate_sizes_task(FolderList& folders);
    void update_folder_size_label(const FolderInfo& folder_info);
    void update_after_calculation(const FolderList& measured);

    // Cleanup run, of the records shown when it is confirmed. Clean first asks, on a worker,
    // whether the game is using the folder shown; only when it is not does the confirmation come.
    void start_cleanup_thread();
    void after_game_use_check(const GameUse& use);
    // The worker asks again before it deletes anything; while the game holds the folder it
    // deletes nothing, and the run ends with the same box as at Clean.
    void cleanup_task(const std::string& current_lang, const FolderList& folders);
    void after_cleanup_refused(const GameUse& use);
    // `error_lines`: the failed folders' error lines as the log showed them, in the run's language.
    void update_after_cleanup(int folders_cleaned, const std::vector<std::string>& failed_folders,
                              const std::string& error_lines = {});

    // The log as high as the window's screen has room for: 10 lines where it can, down to 3;
    // on a screen lower still, what is above the buttons scrolls.
    void fit_to_screen();
    static constexpr int kLogColumns = 65;
    static constexpr int kLogLines = 10;
    static constexpr int kFewestLogLines = 3;
    int log_lines() const { return log_lines_; }

    // The log area's three operations.
    void clear_log();
    void append_log(const QString& text);
    void scroll_log_to_end();

    // The window thread's view, read by tests too.
    TopLevelWindow* master;
    std::string lang_var = std::string(LANG_EL);
    std::string current_lang = std::string(LANG_EL);
    const TextTable* T = &text_table(LANG_EL);
    const std::vector<FolderList*> game_folders;
    // The shown game folder's records, one of `game_folders`.
    FolderList* folders_data;
    std::uint64_t total_size_bytes = 0;
    std::map<std::string, QLabel*> size_labels;
    std::map<std::string, QWidget*> ui_elements;
    QLabel* total_size_label = nullptr;
    QPlainTextEdit* log_area = nullptr;
    QPushButton* clean_button = nullptr;
    QPushButton* cancel_button = nullptr;
    // Everything above the buttons.
    ContentsArea* contents_area = nullptr;
    // The game folder's caption, then with several game folders the drop-down that chooses
    // among them, with one the read-only line that shows it.
    QLabel* game_folder_caption = nullptr;
    QComboBox* game_folder_choice = nullptr;
    GameFolderLine* game_folder_line = nullptr;
    bool cleanup_running = false;
    // From Clean until the game-in-use check has answered; Clean stays disabled meanwhile.
    bool checking_game_use = false;

  private:
    QString tr_text(std::string_view key) const;
    // The start-up error: the usual place, then the others looked in.
    QString missing_base_folder_message(const std::filesystem::path& base_folder) const;
    void set_lang_var(std::string_view code);
    // What create_widgets makes, top to bottom; each adds its element to `column`, the
    // contents area's layout, except the button row, which stays below that area.
    QBoxLayout* create_contents_area();
    void create_language_choice(QBoxLayout* column);
    // The row above the folder group that names the game folder, or chooses one of several.
    void create_game_folder_row(QWidget* parent, QBoxLayout* root);
    void create_folder_selection(QBoxLayout* column);
    // The check box and the size label of `folder`, in `row` of the selection grid; the grid
    // is not in the frame's layout yet, so the frame is handed over as the widgets' parent.
    void create_folder_row(QWidget* selection_frame, QGridLayout* grid, int row,
                           const FolderInfo& folder);
    void create_total_line(QBoxLayout* column);
    void create_log_header(QBoxLayout* column);
    void create_log_area(QBoxLayout* column);
    QWidget* create_button_row();
    void fill_game_folder_choice();
    bool is_shown(const FolderInfo& folder_info) const;
    // The confirmation, and on Yes the cleanup worker.
    void confirm_and_start_cleanup();
    void show_game_running(const GameUse& use);
    // Starts a counted worker; on failure returns the system's message.
    std::optional<QString> start_worker(std::function<void()> body);

    void set_log_lines(int lines);

    QPointer<TopLevelWindow> window_alive_;
    std::vector<QCheckBox*> check_boxes_;
    int log_lines_ = kLogLines;
    AppServices services_;
    std::shared_ptr<Poster> poster_;
    bool focus_back_to_clean_ = false;
    bool observing_lang_var_ = false;
    bool started_ = false;
};

}  // namespace vireska
