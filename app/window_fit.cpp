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
#include <cmath>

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
    // is first shown, when the window manager places it anyway. While the window manager takes
    // the window into its frame, Qt can report margins that are no frame at all.
    QMargins frame =
        master->windowHandle() != nullptr ? master->windowHandle()->frameMargins() : QMargins();
    const bool frame_known =
        frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
    if (!frame_known) frame = QMargins();
    // At a fractional scale the screen and the frame are each rounded to whole logical pixels,
    // which can leave the frame a device pixel or two over the screen's edge.
    const qreal ratio = master->devicePixelRatioF();
    const int rounding = ratio == std::floor(ratio) ? 0 : 2;
    const int room = available.height() - frame.top() - frame.bottom() - rounding;

    // What the window needs with the full log: the contents above the buttons as they are now,
    // lines they lack added back, then the buttons' row, stacked without margins or spacing.
    // Worked out rather than tried, so that a window that fits changes nothing and asks for no
    // new layout: this runs at every layout request.
    const int line = QFontMetrics(log_area->font()).lineSpacing();
    const int contents_now = contents_area->widget()->sizeHint().height();
    const int buttons = clean_button->parentWidget()->sizeHint().height();
    const int natural = contents_now + (kLogLines - log_lines_) * line + buttons;
    const int lines_over = natural > room ? (natural - room + line - 1) / line : 0;
    const int lines = std::clamp(kLogLines - lines_over, kFewestLogLines, kLogLines);
    const int contents = contents_now + (lines - log_lines_) * line;
    if (lines != log_lines_) set_log_lines(lines);
    // Even the shortest log leaves the window too tall: what is above the buttons scrolls, and
    // they keep their place.
    const int over = contents + buttons - room;
    contents_area->set_most_height(over > 0 ? std::max(3 * line, contents - over) : -1);
    master->layout()->activate();

    if (!master->isVisible() || !frame_known) return;
    // The window may still be the size it had on the larger screen: it takes its new natural
    // height, which the layout's minimum keeps it from going below.
    if (master->height() <= room) return;
    master->resize(master->width(),
                   std::max(master->minimumHeight(), std::min(master->sizeHint().height(), room)));
    // And wholly on the screen, where it can be: the buttons are at the bottom.
    const QRect outer = master->frameGeometry();
    if (!available.contains(outer)) {
        const int left =
            std::clamp(outer.left(), available.left(),
                       std::max(available.left(), available.right() - outer.width() + 1));
        const int top = std::clamp(
            outer.top(), available.top(),
            std::max(available.top(), available.bottom() - outer.height() + 1 - rounding));
        // Placed by its inside, where the frame's rounded margins are ours to allow for: Qt
        // would place the frame by them, and its title bar could end above the screen.
        master->setGeometry(
            QRect(QPoint(left + frame.left(), top + frame.top() + rounding / 2), master->size()));
    }
}

}  // namespace vireska
