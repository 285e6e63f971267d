// The drop-down among several game folders: which one the window shows, measures and empties.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "app/labels.h"
#include "app/top_level_window.h"
#include "app/vireska_app.h"
#include "folders/path_text.h"
#include "texts/texts.h"

namespace vireska {
namespace {

QString path_of(const FolderList& folders) {
    return QString::fromStdString(path_text(base_folder_of(folders)));
}

// The widest the caption gets, in either language, so that a switch moves nothing.
int caption_width(const QLabel* caption) {
    const QFontMetrics metrics(caption->font());
    int widest = 0;
    for (const std::string_view lang : {LANG_EL, LANG_EN}) {
        widest = std::max(widest, metrics.horizontalAdvance(
                                      QString::fromStdString(text(lang, "game_folder_caption"))));
    }
    return widest;
}

}  // namespace

void VireskaApp::fill_game_folder_choice() {
    // The row is as wide as the log area's: there the paths, elided in the middle, keep the
    // window at about its natural width, and their ends, which tell the folders apart, show.
    QStyleOptionComboBox option;
    option.initFrom(game_folder_choice);
    const QFontMetrics metrics(game_folder_choice->font());
    const int frame = game_folder_choice->style()
                          ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                             QSize(0, metrics.height()), game_folder_choice)
                          .width();
    const int spacing = game_folder_choice->parentWidget()->style()->layoutSpacing(
        QSizePolicy::Label, QSizePolicy::ComboBox, Qt::Horizontal);
    const int text_width = std::max(
        metrics.averageCharWidth() * 12,
        log_area->width() - caption_width(game_folder_caption) - std::max(spacing, 6) - frame);

    for (const FolderList* folders : game_folders) {
        const QString path = path_of(*folders);
        game_folder_choice->addItem(metrics.elidedText(path, Qt::ElideMiddle, text_width));
        game_folder_choice->setItemData(game_folder_choice->count() - 1, path, Qt::ToolTipRole);
    }
    game_folder_choice->setCurrentIndex(0);
    game_folder_choice->setToolTip(path_of(*folders_data));
    QObject::connect(game_folder_choice, &QComboBox::currentIndexChanged, master,
                     [this](int index) { on_game_folder_change(index); });
}

void VireskaApp::on_game_folder_change(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= game_folders.size()) return;
    folders_data = game_folders[static_cast<std::size_t>(index)];
    game_folder_choice->setToolTip(path_of(*folders_data));
    for (std::size_t row = 0; row < check_boxes_.size(); ++row) {
        const FolderInfo& folder = (*folders_data)[row];
        QCheckBox* check_box = check_boxes_[row];
        {
            // The box shows the record's choice; it is not the user's toggle.
            const QSignalBlocker quiet(check_box);
            check_box->setChecked(folder.is_selected.load());
        }
        check_box->setToolTip(QString::fromStdString(path_text(folder.path)));
        show_folder_size(size_labels.at(folder.name), folder.name, QStringLiteral("...bytes"),
                         TextTone::gray);
    }
    recalculate_total_size();
    calculate_sizes_and_update_gui();
}

bool VireskaApp::is_shown(const FolderInfo& folder_info) const {
    return std::any_of(folders_data->begin(), folders_data->end(),
                       [&](const FolderInfo& folder) { return &folder == &folder_info; });
}

}  // namespace vireska
