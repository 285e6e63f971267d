// Measuring run: sizes are walked on a worker; each result comes back as a posted call.
#include <QLabel>
#include <QPushButton>

#include "app/labels.h"
#include "app/poster.h"
#include "app/vireska_app.h"
#include "folders/format_size.h"

namespace vireska {
namespace {

// Measuring reports no error: a folder that cannot be measured, for whatever reason, shows 0
// like an unreadable one, and the run goes on.
std::uint64_t measure_or_zero(const AppServices::Measure& measure,
                              const std::filesystem::path& path) {
    try {
        return measure(path);
    } catch (...) {
        return 0;
    }
}

}  // namespace

void VireskaApp::calculate_sizes_and_update_gui() {
    clear_log();
    append_log(tr_text("calc_start"));
    const bool clean_was_enabled = clean_button->isEnabled();
    clean_button->setEnabled(false);
    if (start_worker([this, &folders = *folders_data] { calculate_sizes_task(folders); })) {
        // No thread, no run: leave the window as it was rather than stuck.
        clean_button->setEnabled(clean_was_enabled);
    }
}

void VireskaApp::calculate_sizes_task(FolderList& folders) {
    for (FolderInfo& folder : folders) {
        folder.size_bytes.store(measure_or_zero(services_.measure, folder.path));
        // Posted after the store, so the label shows at least the size just measured.
        if (!poster_->post([this, &folder] { update_folder_size_label(folder); })) return;
    }
    poster_->post([this, &folders] { update_after_calculation(folders); });
}

void VireskaApp::update_folder_size_label(const FolderInfo& folder_info) {
    // A run of a game folder no longer shown: its labels are another folder's now.
    if (!is_shown(folder_info)) return;
    const std::uint64_t size = folder_info.size_bytes.load();
    show_folder_size(size_labels.at(folder_info.name), folder_info.name,
                     QString::fromStdString(format_size(size)),
                     size > 0 ? TextTone::size : TextTone::gray);
}

void VireskaApp::update_after_calculation(const FolderList& measured) {
    // The window has moved on to another game folder, whose own run ends the log.
    if (&measured != folders_data) return;
    recalculate_total_size();
    append_log(tr_text("calc_complete"));
}

}  // namespace vireska
