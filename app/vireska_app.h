#pragma once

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
#include "folders/measure.h"
#include "texts/texts.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vireska {

class Dialogs;
class Poster;
class TopLevelWindow;
class Workers;

// What the window needs from outside: message boxes, worker threads and the two file-system
// operations. Tests substitute any of them.
struct AppServices {
    using Measure = std::function<std::uint64_t(const std::filesystem::path&)>;
    using Clear = std::function<ClearOutcome(const std::filesystem::path&, LogWriter&,
                                             std::string_view lang)>;

    Dialogs& dialogs;
    Workers& workers;
    Measure measure = [](const std::filesystem::path& path) { return get_folder_size(path); };
    Clear clear = [](const std::filesystem::path& path, LogWriter& log, std::string_view lang) {
        return clear_folder_contents(path, log, lang);
    };
    // Other places the base folder was looked for, in order, named too should it be missing.
    std::vector<std::filesystem::path> also_looked_in = {};
};

// The one window: five folders to pick, their sizes, the total, a log and two buttons, in
// Greek or English. Everything here runs on the window thread; workers reach it only through
// posted calls.
class VireskaApp {
  public:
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

    // Measuring run.
    void calculate_sizes_and_update_gui();
    void calculate_sizes_task();
    void update_folder_size_label(const FolderInfo& folder_info);
    void update_after_calculation();

    // Cleanup run.
    void start_cleanup_thread();
    void cleanup_task(const std::string& current_lang);
    void update_after_cleanup(int folders_cleaned, const std::vector<std::string>& failed_folders);

    // The log area's three operations.
    void clear_log();
    void append_log(const QString& text);
    void scroll_log_to_end();

    // The window thread's view, read by tests too.
    TopLevelWindow* master;
    std::string lang_var = std::string(LANG_EL);
    std::string current_lang = std::string(LANG_EL);
    const TextTable* T = &text_table(LANG_EL);
    FolderList& folders_data;
    std::uint64_t total_size_bytes = 0;
    std::map<std::string, QLabel*> size_labels;
    std::map<std::string, QWidget*> ui_elements;
    QLabel* total_size_label = nullptr;
    QPlainTextEdit* log_area = nullptr;
    QPushButton* clean_button = nullptr;
    QPushButton* cancel_button = nullptr;
    bool cleanup_running = false;

  private:
    QString tr_text(std::string_view key) const;
    // The start-up error: the usual place, then the others looked in.
    QString missing_base_folder_message(const std::filesystem::path& base_folder) const;
    void set_lang_var(std::string_view code);
    // Starts a counted worker; on failure returns the system's message.
    std::optional<QString> start_worker(std::function<void()> body);

    AppServices services_;
    std::shared_ptr<Poster> poster_;
    bool observing_lang_var_ = false;
    bool started_ = false;
};

}  // namespace vireska
