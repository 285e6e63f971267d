#include "app/vireska_app.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <system_error>

#include "app/dialogs.h"
#include "app/game_folder_line.h"
#include "app/labels.h"
#include "app/poster.h"
#include "app/top_level_window.h"
#include "app/workers.h"
#include "folders/format_size.h"
#include "folders/path_text.h"

namespace vireska {

VireskaApp::VireskaApp(TopLevelWindow& window, std::vector<FolderList*> folders,
                       AppServices services)
    : master(&window),
      game_folders(std::move(folders)),
      folders_data(game_folders.front()),
      window_alive_(&window),
      services_(std::move(services)),
      poster_(Poster::create(&window)) {
    const std::filesystem::path base_folder = base_folder_of(*folders_data);
    std::error_code error;
    // A failed test (access denied above the folder, say) is treated like absence: the tool
    // cannot work there either, and the box tells the user where it looked.
    if (!std::filesystem::exists(base_folder, error)) {
        services_.dialogs.error(tr_text("error_title"), missing_base_folder_message(base_folder));
        return;
    }

    create_widgets();
    update_texts();
    fit_to_screen();
    calculate_sizes_and_update_gui();
    master->on_close_request([this] { on_closing(); });
    master->on_screen_change([this] { fit_to_screen(); });
    observing_lang_var_ = true;
    started_ = true;
}

VireskaApp::VireskaApp(TopLevelWindow& window, FolderList& folders, AppServices services)
    : VireskaApp(window, std::vector<FolderList*>{&folders}, std::move(services)) {}

QString VireskaApp::missing_base_folder_message(const std::filesystem::path& base_folder) const {
    // A box of about six lines: with many Steam libraries or prefixes, the rest are counted.
    constexpr std::size_t kMostLines = 6;
    const std::vector<std::filesystem::path>& others = services_.also_looked_in;
    // One line goes to the base folder and, when places are left out, one to their count. So 5
    // others are all listed (6 lines), while 6 others give 4 listed and "2" counted, again 6
    // lines.
    const std::size_t shown = others.size() < kMostLines ? others.size() : kMostLines - 2;

    QString message = tr_text("error_dcs_path") + QStringLiteral(" ") +
                      QString::fromStdString(path_text(base_folder));
    for (std::size_t i = 0; i < shown; ++i) {
        message += QStringLiteral("\n") + QString::fromStdString(path_text(others[i]));
    }
    if (shown < others.size()) {
        message += QStringLiteral("\n") + tr_text("more_places_prefix") +
                   QString::number(others.size() - shown) + tr_text("more_places_suffix");
    }
    return message;
}

VireskaApp::~VireskaApp() {
    // Calls still queued must not reach a destroyed application.
    poster_->window_gone();
    // Nor the window's own handlers, where the window outlives it.
    if (!window_alive_.isNull()) {
        window_alive_->on_close_request(nullptr);
        window_alive_->on_screen_change(nullptr);
    }
}

QString VireskaApp::tr_text(std::string_view key) const {
    // The key must be in the table, as the result of find() is dereferenced unchecked.
    return QString::fromStdString(T->find(key)->second);
}

void VireskaApp::update_texts() {
    master->setWindowTitle(tr_text("title"));
    static_cast<QGroupBox*>(ui_elements.at("selection_frame"))->setTitle(tr_text("frame_title"));
    static_cast<QLabel*>(ui_elements.at("log_header"))->setText(tr_text("log_header"));
    log_area->setAccessibleName(tr_text("log_header"));
    clean_button->setText(tr_text("clean_button"));
    cancel_button->setText(tr_text("cancel_button"));
    recalculate_total_size();
    static_cast<QGroupBox*>(ui_elements.at("lang_frame"))->setTitle(tr_text("lang_menu"));
    static_cast<QRadioButton*>(ui_elements.at("rb_el"))->setText(tr_text("lang_el"));
    static_cast<QRadioButton*>(ui_elements.at("rb_en"))->setText(tr_text("lang_en"));
    game_folder_caption->setText(tr_text("game_folder_caption"));
    if (game_folder_choice != nullptr)
        game_folder_choice->setAccessibleName(tr_text("game_folder_caption"));
    if (game_folder_line != nullptr)
        game_folder_line->setAccessibleName(tr_text("game_folder_caption"));
}

void VireskaApp::set_lang_var(std::string_view code) {
    lang_var = std::string(code);
    // Until the constructor has finished its set-up, a new code is only stored.
    if (observing_lang_var_) on_language_change();
}

void VireskaApp::on_language_change() {
    current_lang = lang_var;
    // Must precede update_texts(), which reads every text through `T`.
    T = &text_table(current_lang);
    update_texts();
    clear_log();
    append_log(tr_text("calc_start"));
}

void VireskaApp::recalculate_total_size() {
    std::uint64_t total = 0;
    for (const FolderInfo& folder : *folders_data) {
        // Both fields are atomic because a worker may be storing sizes meanwhile; during a run the
        // sum can mix old and new sizes.
        if (folder.is_selected.load()) total += folder.size_bytes.load();
    }
    total_size_bytes = total;
    total_size_label->setText(tr_text("total_size_prefix") +
                              QString::fromStdString(format_size(total_size_bytes)));
    set_text_tone(total_size_label, total_size_bytes > 0 ? TextTone::total : TextTone::gray);
    clean_button->setEnabled(total_size_bytes > 0 && !cleanup_running && !checking_game_use);
}

void VireskaApp::on_closing() {
    if (!services_.dialogs.ask_ok_cancel(tr_text("exit_confirm_title"),
                                         tr_text("exit_confirm_msg"))) {
        return;
    }
    // The flag goes first, so nothing still queued runs against a window being torn down.
    poster_->window_gone();
    master->on_close_request(nullptr);
    master->on_screen_change(nullptr);
    master->hide();
    QObject::connect(master, &QObject::destroyed, qApp, &QCoreApplication::quit);
    master->deleteLater();
}

void VireskaApp::clear_log() {
    log_area->clear();
}

void VireskaApp::append_log(const QString& text) {
    // A cursor of its own, so appending never moves the view; scrolling is a separate step.
    QTextCursor cursor(log_area->document());
    // A new cursor stands at the start of the document. insertText() adds no line break, so the
    // text must bring its own.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void VireskaApp::scroll_log_to_end() {
    QScrollBar* bar = log_area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// An empty result means the worker started, so a caller testing it as a condition enters the
// failure branch.
std::optional<QString> VireskaApp::start_worker(std::function<void()> body) {
    try {
        services_.workers.start(std::move(body));
        return std::nullopt;
    } catch (const std::system_error& failure) {
        return QString::fromLocal8Bit(failure.what());
    }
}

}  // namespace vireska
