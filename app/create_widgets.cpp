// The window's layout: widgets in order from top to bottom, with the fonts, colours and margins
// the window is known by.
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>

#include "app/button_row_layout.h"
#include "app/contents_area.h"
#include "app/enter_presses.h"
#include "app/game_folder_line.h"
#include "app/indicator_style.h"
#include "app/labels.h"
#include "app/language_button.h"
#include "app/log_area.h"
#include "app/top_level_window.h"
#include "app/vireska_app.h"
#include "folders/path_text.h"

namespace vireska {
namespace {

QFont helvetica(int points, bool bold = false) {
    QFont font(QStringLiteral("Helvetica"), points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Adds `widget` to `parent` with the given outer margins (docs/development.md, "The window's
// layout").
void add_with_margins(QBoxLayout* parent, QWidget* widget, QMargins outer,
                      Qt::Alignment alignment = {}) {
    auto* holder = new QVBoxLayout;
    holder->setContentsMargins(outer);
    holder->setSpacing(0);
    holder->addWidget(widget, 0, alignment);
    parent->addLayout(holder);
}

// Background colours stay when disabled; only the caption turns to the disabled text colour.
QString button_style(const char* background) {
    const QColor disabled_text =
        QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
    return QStringLiteral(
               "QPushButton { background-color: %1; color: white; border: 1px solid %1;"
               " border-radius: 3px; padding: 6px 14px; }"
               "QPushButton:disabled { color: %2; }"
               "QPushButton:focus { border: 2px solid #1d3557; }")
        .arg(QLatin1String(background), disabled_text.name());
}

QPushButton* make_button(QWidget* parent, const char* background) {
    auto* button = new QPushButton(parent);
    button->setFont(helvetica(10, true));
    button->setStyleSheet(button_style(background));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

void VireskaApp::create_game_folder_row(QWidget* parent, QBoxLayout* root) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 5, 10, 5);
    game_folder_caption = new QLabel(parent);
    row->addWidget(game_folder_caption);
    if (game_folders.size() == 1) {
        // What Clean will empty, also where there is nothing to choose: the game may live in a
        // Proton prefix, or a stray DCS folder may be the one found.
        game_folder_line = new GameFolderLine(
            QString::fromStdString(path_text(base_folder_of(*folders_data))), parent);
        game_folder_caption->setBuddy(game_folder_line);
        row->addWidget(game_folder_line, 1);
        root->addLayout(row);
        return;
    }
    game_folder_choice = new QComboBox(parent);
    game_folder_caption->setBuddy(game_folder_choice);
    // It takes the width the rest of the window has set; the paths are fitted to that.
    game_folder_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    game_folder_choice->setMinimumContentsLength(1);
    game_folder_choice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(game_folder_choice, 1);
    root->addLayout(row);
}

void VireskaApp::create_widgets() {
    auto* root = new QVBoxLayout(master);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The window opens at its natural size; it may grow, but not shrink below its contents.
    root->setSizeConstraint(QLayout::SetMinimumSize);
    // Made top to bottom: the focus chain follows the order of making.
    QBoxLayout* column = create_contents_area();
    create_language_choice(column);
    create_game_folder_row(master, column);
    create_folder_selection(column);
    create_total_line(column);
    create_log_header(column);
    create_log_area(column);
    QWidget* button_row = create_button_row();
    root->addWidget(contents_area);
    root->addWidget(button_row);

    // Extra height stays empty below the buttons.
    root->addStretch(1);

    // The paths are fitted to the width that the log area has set.
    if (game_folder_choice != nullptr) fill_game_folder_choice();

    master->setTabOrder(ui_elements.at("rb_el"), ui_elements.at("rb_en"));
}

QBoxLayout* VireskaApp::create_contents_area() {
    // Everything above the button row; it scrolls only on a screen too low for it even with the
    // shortest log.
    contents_area = new ContentsArea(master);
    // In the area before anything is made, so that the focus chain follows the order of making.
    auto* contents = new QWidget;
    contents_area->setWidget(contents);
    auto* column = new QVBoxLayout(contents);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

void VireskaApp::create_language_choice(QBoxLayout* column) {
    auto* lang_frame = new QGroupBox(master);
    auto* lang_row = new QHBoxLayout(lang_frame);
    lang_row->setContentsMargins(10, 5, 10, 5);
    lang_row->setSpacing(0);
    auto* rb_el = new LanguageButton(lang_frame, [this] { set_lang_var(LANG_EL); });
    auto* rb_en = new LanguageButton(lang_frame, [this] { set_lang_var(LANG_EN); });
    auto* lang_group = new QButtonGroup(lang_frame);
    for (QRadioButton* button : {rb_el, rb_en}) {
        button->setFont(helvetica(10, true));
        lang_group->addButton(button);
        press_on_enter(button);
        use_indicator_style(button, master);
        add_with_margins(lang_row, button, QMargins(10, 0, 10, 0));
    }
    lang_row->addStretch(1);
    rb_el->setChecked(lang_var == LANG_EL);
    rb_en->setChecked(lang_var == LANG_EN);
    add_with_margins(column, lang_frame, QMargins(10, 5, 10, 5));
    ui_elements["lang_frame"] = lang_frame;
    ui_elements["rb_el"] = rb_el;
    ui_elements["rb_en"] = rb_en;
}

// One row per folder, the grid at its natural size, top left.
void VireskaApp::create_folder_selection(QBoxLayout* column) {
    auto* selection_frame = new QGroupBox(master);
    auto* selection_box = new QVBoxLayout(selection_frame);
    selection_box->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout;
    // Every cell has 5 px left/right and 2 px top/bottom around it.
    grid->setContentsMargins(5, 2, 5, 2);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // Every game folder's five start selected, as the boxes show them whichever is chosen.
    for (FolderList* folders : game_folders) {
        for (FolderInfo& folder : *folders) folder.is_selected.store(true);
    }
    int row = 0;
    for (const FolderInfo& folder : *folders_data)
        create_folder_row(selection_frame, grid, row++, folder);
    selection_box->addLayout(grid);
    selection_box->setAlignment(grid, Qt::AlignLeft | Qt::AlignTop);
    add_with_margins(column, selection_frame, QMargins(10, 10, 10, 10));
    ui_elements["selection_frame"] = selection_frame;
}

void VireskaApp::create_folder_row(QWidget* selection_frame, QGridLayout* grid, int row,
                                   const FolderInfo& folder) {
    auto* check_box = new QCheckBox(QString::fromStdString(folder.name), selection_frame);
    check_box->setFont(helvetica(10, true));
    check_box->setChecked(true);
    use_indicator_style(check_box, master);
    // Which game folder this is, where several might be: the base folder can lie in a moved
    // Saved Games folder or inside a Proton or Wine prefix.
    check_box->setToolTip(QString::fromStdString(path_text(folder.path)));
    // The box stands for the record in its row of whichever game folder is shown.
    QObject::connect(check_box, &QCheckBox::toggled, master, [this, row](bool checked) {
        (*folders_data)[static_cast<std::size_t>(row)].is_selected.store(checked);
        recalculate_total_size();
    });
    check_boxes_.push_back(check_box);
    grid->addWidget(check_box, row, 0, Qt::AlignLeft);

    auto* size_label = new QLabel(selection_frame);
    size_label->setFont(helvetica(9));
    show_folder_size(size_label, folder.name, QStringLiteral("...bytes"), TextTone::gray);
    grid->addWidget(size_label, row, 1, Qt::AlignLeft);
    size_labels[folder.name] = size_label;
}

void VireskaApp::create_total_line(QBoxLayout* column) {
    total_size_label = new QLabel(master);
    total_size_label->setFont(helvetica(10, true));
    add_with_margins(column, total_size_label, QMargins(10, 5, 10, 10), Qt::AlignLeft);
}

void VireskaApp::create_log_header(QBoxLayout* column) {
    auto* log_header = new QLabel(master);
    QFont underlined = helvetica(10);
    underlined.setUnderline(true);
    log_header->setFont(underlined);
    add_with_margins(column, log_header, QMargins(10, 0, 10, 0), Qt::AlignLeft);
    ui_elements["log_header"] = log_header;
}

// 65 characters by 10 lines (fewer where the screen is low), read-only but selectable.
void VireskaApp::create_log_area(QBoxLayout* column) {
    log_area = new LogArea(master);
    QFont courier(QStringLiteral("Courier"), 9);
    courier.setStyleHint(QFont::TypeWriter);
    log_area->setFont(courier);
    log_area->setReadOnly(true);
    log_area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    log_area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log_area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    log_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_area->setTabChangesFocus(true);
    set_log_lines(kLogLines);
    add_with_margins(column, log_area, QMargins(10, 5, 10, 5), Qt::AlignHCenter);
}

// Each button as wide as its caption plus an equal share of what is left over. The row is not
// yet in the window's layout: the caller puts it below the contents area.
QWidget* VireskaApp::create_button_row() {
    auto* button_row = new QWidget(master);
    auto* buttons = new ButtonRowLayout(button_row);
    // The row's 10 px plus each button's own 5 px.
    buttons->setContentsMargins(15, 15, 15, 15);
    buttons->setSpacing(10);
    clean_button = make_button(button_row, "#28a745");
    clean_button->setEnabled(false);
    QObject::connect(clean_button, &QPushButton::clicked, master,
                     [this] { start_cleanup_thread(); });
    cancel_button = make_button(button_row, "#dc3545");
    QObject::connect(cancel_button, &QPushButton::clicked, master, [this] { on_closing(); });
    press_on_enter(clean_button);
    press_on_enter(cancel_button);
    buttons->addWidget(clean_button);
    buttons->addWidget(cancel_button);
    return button_row;
}

}  // namespace vireska
