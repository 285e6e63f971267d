// Cleanup run: confirm, empty the selected folders on a worker with a live log, then report
// and measure again.
#include <QComboBox>
#include <QPushButton>
#include <QStringList>

#include "app/dialogs.h"
#include "app/poster.h"
#include "app/posting_log_writer.h"
#include "app/top_level_window.h"
#include "app/vireska_app.h"
#include "folders/format_size.h"
#include "folders/path_text.h"
#include "texts/texts.h"

namespace vireska {
namespace {

// Writes each event of the emptying as its line in the run's language, and keeps the error
// lines for the box at the end: by then the log may have been cleared by a language switch, and
// the measuring run after the box clears it anyway.
class RunLog final : public ClearSink {
  public:
    RunLog(LogWriter& log, std::string lang) : log_(log), lang_(std::move(lang)) {}

    void report(const ClearEvent& event) override {
        const std::string line = clear_line(event, lang_);
        log_.write(line);
        if (event.kind == ClearEvent::Kind::failed || event.kind == ClearEvent::Kind::refused)
            error_lines_ += line;
    }

    // The folder's error line for a failure that came as an exception rather than as a result.
    void unexpected_failure(const std::filesystem::path& path, const char* what) {
        try {
            std::string reason = text(lang_, "unexpected_error");
            if (what != nullptr) reason += " (" + escape_control_chars(what) + ")";
            const std::string line =
                text(lang_, "delete_error") + path_log_text(path) + ": " + reason + "\n";
            log_.write(line);
            error_lines_ += line;
        } catch (const WindowGone&) {
            throw;
        } catch (...) {
            // Not even the line could be made; the folder still counts as failed.
        }
    }

    const std::string& error_lines() const { return error_lines_; }

  private:
    LogWriter& log_;
    const std::string lang_;
    std::string error_lines_;
};

// Empties one folder. Any exception but the window-gone report (out of memory in a huge
// listing, say) costs this folder only: it becomes the folder's error line and a failure.
ClearOutcome clear_one_folder(const AppServices::Clear& clear, const std::filesystem::path& path,
                              RunLog& log) {
    try {
        return clear(path, log);
    } catch (const WindowGone&) {
        throw;
    } catch (const std::exception& failure) {
        log.unexpected_failure(path, failure.what());
    } catch (...) {
        log.unexpected_failure(path, nullptr);
    }
    return ClearOutcome::failed;
}

// Whether the game is using the folder; a check that cannot be made leaves the choice to the
// player.
GameUse game_use_of(const AppServices::GameUseCheck& check, const std::filesystem::path& folder) {
    try {
        return check(folder);
    } catch (...) {
        return {};
    }
}

}  // namespace

void VireskaApp::start_cleanup_thread() {
    if (checking_game_use || cleanup_running) return;
    // Asked when Clean is pressed, for the folder shown only: the game may have started since.
    // On a busy desktop reading every process's descriptors takes longer than a click may.
    checking_game_use = true;
    // Disabling a button passes its keyboard focus on, here to Close, where a second Space or
    // Enter would ask to quit. The window itself holds it meanwhile, where a key does nothing,
    // and Clean gets it back once the check has answered. The window's own focus is asked, not
    // whether it is active: keys reach an inactive window too, as on X without a window manager.
    focus_back_to_clean_ = master->focusWidget() == clean_button;
    if (focus_back_to_clean_) master->setFocus(Qt::OtherFocusReason);
    clean_button->setEnabled(false);
    if (game_folder_choice != nullptr) game_folder_choice->setEnabled(false);
    const std::filesystem::path game_folder = folders_data->front().path.parent_path();
    const std::optional<QString> failure = start_worker([this, game_folder] {
        const GameUse use = game_use_of(services_.game_use, game_folder);
        poster_->post([this, use] { after_game_use_check(use); });
    });
    if (failure) after_game_use_check({});
}

void VireskaApp::after_game_use_check(const GameUse& use) {
    checking_game_use = false;
    if (game_folder_choice != nullptr) game_folder_choice->setEnabled(true);
    recalculate_total_size();
    if (focus_back_to_clean_ && clean_button->isEnabled()) clean_button->setFocus();
    focus_back_to_clean_ = false;
    if (use.in_use) {
        show_game_running(use);
        return;
    }
    // Every selected folder may have been cleared while the check ran.
    if (clean_button->isEnabled()) confirm_and_start_cleanup();
}

void VireskaApp::show_game_running(const GameUse& use) {
    constexpr std::size_t kNamed = 5;
    QString message =
        tr_text("game_running_msg") + QStringLiteral("\n") +
        QString::fromStdString(path_log_text(folders_data->front().path.parent_path())) +
        QStringLiteral("\n");
    if (!use.holders.empty()) message += QStringLiteral("\n");
    for (std::size_t i = 0; i < use.holders.size() && i < kNamed; ++i) {
        const GameHolder& holder = use.holders[i];
        message += QString::fromStdString(escape_control_chars(holder.name)) +
                   QStringLiteral(" (") + tr_text("game_running_process") +
                   QString::number(holder.process_id) + QStringLiteral(")\n");
    }
    if (use.holders.size() > kNamed) {
        message += tr_text("more_places_prefix") + QString::number(use.holders.size() - kNamed) +
                   tr_text("game_running_more_suffix") + QStringLiteral("\n");
    }
    message += QStringLiteral("\n") + tr_text("game_running_quit");
    services_.dialogs.warning(tr_text("game_running_title"), message);
}

void VireskaApp::confirm_and_start_cleanup() {
    const QString question = tr_text("confirm_msg_prefix") +
                             QString::fromStdString(format_size(total_size_bytes)) +
                             tr_text("confirm_msg_suffix");
    if (!services_.dialogs.ask_yes_no(tr_text("confirm_title"), question)) return;

    cleanup_running = true;
    clean_button->setEnabled(false);
    clean_button->setText(tr_text("clean_in_progress"));
    cancel_button->setEnabled(false);
    // The run empties the game folder shown now, and the window keeps showing it.
    if (game_folder_choice != nullptr) game_folder_choice->setEnabled(false);
    clear_log();
    append_log(tr_text("clean_start"));
    scroll_log_to_end();

    const std::optional<QString> failure = start_worker(
        [this, lang = current_lang, &folders = *folders_data] { cleanup_task(lang, folders); });
    if (failure) {
        // Without this both buttons would stay disabled for good.
        cleanup_running = false;
        if (game_folder_choice != nullptr) game_folder_choice->setEnabled(true);
        clean_button->setText(tr_text("clean_button"));
        recalculate_total_size();
        cancel_button->setEnabled(true);
        services_.dialogs.error(tr_text("error_title"), tr_text("worker_start_error") + *failure);
    }
}

void VireskaApp::cleanup_task(const std::string& current_lang, const FolderList& folders) {
    PostingLogWriter posting_log(poster_, [this](const std::string& text) {
        append_log(QString::fromStdString(text));
        scroll_log_to_end();
    });
    // Asked again at the last moment: the game may have started while the question was open.
    const GameUse use_now = game_use_of(services_.game_use, base_folder_of(folders));
    if (use_now.in_use) {
        poster_->post([this, use_now] { after_cleanup_refused(use_now); });
        return;
    }
    RunLog log(posting_log, current_lang);
    int folders_cleaned = 0;
    std::vector<std::string> failed_folders;
    try {
        for (const FolderInfo& folder : folders) {
            if (!folder.is_selected.load()) continue;
            if (clear_one_folder(services_.clear, folder.path, log) == ClearOutcome::failed)
                failed_folders.push_back(folder.name);
            ++folders_cleaned;
        }
    } catch (const WindowGone&) {
        return;  // The window is gone: touch nothing more, say nothing.
    }
    poster_->post([this, folders_cleaned, failed_folders, error_lines = log.error_lines()] {
        update_after_cleanup(folders_cleaned, failed_folders, error_lines);
    });
}

void VireskaApp::after_cleanup_refused(const GameUse& use) {
    append_log(tr_text("game_running_msg") + QStringLiteral(" ") +
               QString::fromStdString(path_log_text(base_folder_of(*folders_data))) +
               QStringLiteral("\n"));
    cleanup_running = false;
    clean_button->setText(tr_text("clean_button"));
    cancel_button->setEnabled(true);
    if (game_folder_choice != nullptr) game_folder_choice->setEnabled(true);
    recalculate_total_size();
    show_game_running(use);
}

void VireskaApp::update_after_cleanup(int folders_cleaned,
                                      const std::vector<std::string>& failed_folders,
                                      const std::string& error_lines) {
    append_log(tr_text("cleanup_summary_prefix") + QString::number(folders_cleaned) +
               tr_text("cleanup_summary_suffix"));
    clean_button->setEnabled(false);
    clean_button->setText(tr_text("cleanup_complete_title"));
    cancel_button->setEnabled(true);
    if (failed_folders.empty()) {
        services_.dialogs.information(tr_text("cleanup_complete_title"),
                                      tr_text("cleanup_complete_msg"));
    } else {
        // The log is cleared by the measuring run that follows, so the box must say it.
        QStringList names;
        for (const std::string& name : failed_folders) names << QString::fromStdString(name);
        // The reasons too, as the log showed them: the box is modal, so the log cannot be
        // scrolled while it is open.
        services_.dialogs.warning(tr_text("cleanup_errors_title"),
                                  tr_text("cleanup_errors_msg") + names.join(QStringLiteral(", ")),
                                  QString::fromStdString(error_lines).trimmed());
    }
    cleanup_running = false;
    if (game_folder_choice != nullptr) game_folder_choice->setEnabled(true);
    calculate_sizes_and_update_gui();
}

}  // namespace vireska
