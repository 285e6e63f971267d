// The window on the screen it opens on: the log gives up lines until the window fits.
#include <QFontMetrics>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>

#include "app/contents_area.h"
#include "app/top_level_window.h"
#include "app/vireska_app.h"

namespace vireska {

void VireskaApp::set_log_lines(int lines) {
    const QFontMetrics metrics(log_area->font());
    const int frame = 2 * log_area->frameWidth();
    const int padding = 2 * static_cast<int>(log_area->document()->documentMargin());
    const int scroll_bar = log_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    log_area->setFixedSize(
        kLogColumns * metrics.horizontalAdvance(QLatin1Char('0')) + frame + padding + scroll_bar,
        lines * metrics.lineSpacing() + frame + padding);
    log_lines_ = lines;
}

void VireskaApp::fit_to_screen() {
    const QScreen* screen = master->screen();
    if (screen == nullptr || log_area == nullptr) return;
    const QRect available = screen->availableGeometry();
    // The title bar and borders, once a window manager has given them; none before the window
    // is first shown, when the window manager places it anyway.
    const QMargins frame =
        master->windowHandle() != nullptr ? master->windowHandle()->frameMargins() : QMargins();
    const int room = available.height() - frame.top() - frame.bottom();

    // The height the window needs: the contents above the buttons, then the buttons' row,
    // stacked without margins or spacing.
    const auto needed = [this] {
        return contents_area->sizeHint().height() +
               clean_button->parentWidget()->sizeHint().height();
    };
    const int line = QFontMetrics(log_area->font()).lineSpacing();
    if (log_lines_ != kLogLines) set_log_lines(kLogLines);
    contents_area->set_most_height(-1);
    // A few rounds at most: a change of lines or of the area's height is a change of so many
    // pixels, but the layout has the last word.
    for (int round = 0; round < 4; ++round) {
        const int over = needed() - room;
        if (over <= 0) break;
        if (log_lines_ > kFewestLogLines) {
            set_log_lines(std::max(kFewestLogLines, log_lines_ - (over + line - 1) / line));
            continue;
        }
        // Even the shortest log leaves the window too tall: what is above the buttons scrolls,
        // and they keep their place.
        const int height = contents_area->sizeHint().height();
        contents_area->set_most_height(std::max(3 * line, height - over));
    }
    master->layout()->activate();

    if (!master->isVisible()) return;
    // The window may still be the size it had on the larger screen; the layout's minimum is
    // what the contents need now.
    const int wanted = std::max(master->minimumHeight(), std::min(master->height(), room));
    if (wanted != master->height()) master->resize(master->width(), wanted);
    // And wholly on the screen, where it can be: the buttons are at the bottom.
    QRect outer = master->frameGeometry();
    if (!available.contains(outer)) {
        outer.moveLeft(
            std::clamp(outer.left(), available.left(),
                       std::max(available.left(), available.right() - outer.width() + 1)));
        outer.moveTop(
            std::clamp(outer.top(), available.top(),
                       std::max(available.top(), available.bottom() - outer.height() + 1)));
        master->move(outer.topLeft());
    }
}

}  // namespace vireska
