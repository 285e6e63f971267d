// Measuring run: sizes are walked on a worker; each result comes back as a posted call.
#include <QLabel>
#include <QPushButton>

#include "app/poster.h"
#include "app/vireska_app.h"
#include "folders/format_size.h"

namespace vireska {

void VireskaApp::calculate_sizes_and_update_gui() {
    clear_log();
    append_log(tr_text("calc_start"));
    const bool clean_was_enabled = clean_button->isEnabled();
    clean_button->setEnabled(false);
    if (start_worker([this] { calculate_sizes_task(); })) {
        // No thread, no run: leave the window as it was rather than stuck.
        clean_button->setEnabled(clean_was_enabled);
    }
}

void VireskaApp::calculate_sizes_task() {
    for (FolderInfo& folder : folders_data) {
        folder.size_bytes.store(services_.measure(folder.path));
        // Posted after the store, so the label shows at least the size just measured.
        if (!poster_->post([this, &folder] { update_folder_size_label(folder); })) return;
    }
    poster_->post([this] { update_after_calculation(); });
}

void VireskaApp::update_folder_size_label(const FolderInfo& folder_info) {
    QLabel* label = size_labels.at(folder_info.name);
    const std::uint64_t size = folder_info.size_bytes.load();
    label->setText(QString::fromStdString(format_size(size)));
    label->setAccessibleName(QString::fromStdString(folder_info.name) + QStringLiteral(": ") +
                             label->text());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(size > 0 ? "darkred" : "gray"));
    label->setPalette(palette);
}

void VireskaApp::update_after_calculation() {
    recalculate_total_size();
    append_log(tr_text("calc_complete"));
}

}  // namespace vireska
