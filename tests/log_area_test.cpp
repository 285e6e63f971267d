// The log box's frame at whole and fractional scales: drawn on all four sides, meeting the text
// area and the scroll bar with no gap. At 1.5, a plain text edit's frame line falls under its
// text area along whichever side rounds inwards, and the box shows no border there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "app/log_area.h"

namespace vireska::testing {
namespace {

struct Case {
    double scale;
    int height;  // odd and even: which side rounds inwards differs
    int top;     // where the box lies in what is rendered: a fractional device offset or none
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.scale << "x, " << c.height << " px high, at " << c.top;
}

const QColor kWindow(0xEF, 0xEF, 0xEF);

class LogAreaTest : public ::testing::TestWithParam<Case> {
  protected:
    // The box rendered at the case's scale onto the window's colour, with one logical pixel of
    // window around it.
    QImage rendered() {
        const Case& c = GetParam();
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        LogArea log(nullptr);
        log.setStyle(fusion.get());
        log.setPalette(fusion->standardPalette());
        log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        log.setFixedSize(479, c.height);
        log.ensurePolished();
        QImage image(qRound(481 * c.scale), qRound((c.height + 2 + c.top) * c.scale),
                     QImage::Format_RGB32);
        image.setDevicePixelRatio(c.scale);
        image.fill(kWindow);
        QPainter painter(&image);
        log.render(&painter, QPoint(1, 1 + c.top), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// From the image's edge at (x, y) inwards by (dx, dy): the first pixel not the window's, and
// the one after it.
struct Edge {
    QColor outer;
    QColor inner;
};
Edge edge_from(const QImage& image, int x, int y, int dx, int dy) {
    while (image.pixelColor(x, y) == kWindow) {
        x += dx;
        y += dy;
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return {};
    }
    return {image.pixelColor(x, y), image.pixelColor(x + dx, y + dy)};
}

TEST_P(LogAreaTest, FrameIsDrawnOnAllFourSidesWithNoGap) {
    const QImage image = rendered();
    const int middle_x = image.width() / 2;
    const int middle_y = image.height() / 2 + 2;  // below the one line of text there might be
    const Edge top = edge_from(image, middle_x, 0, 0, 1);
    const QColor base = Qt::white;
    ASSERT_TRUE(top.outer.isValid()) << "nothing drawn";
    EXPECT_NE(top.outer, base) << "no frame along the top";
    const struct {
        const char* side;
        Edge edge;
    } sides[] = {
        {"top", top},
        {"bottom", edge_from(image, middle_x, image.height() - 1, 0, -1)},
        {"left", edge_from(image, 0, middle_y, 1, 0)},
        {"right", edge_from(image, image.width() - 1, middle_y, -1, 0)},
    };
    for (const auto& side : sides) {
        EXPECT_EQ(side.edge.outer.name().toStdString(), top.outer.name().toStdString())
            << "the frame's line is missing along the " << side.side;
        // At whole scales the style draws alone; at 2 Fusion leaves a gap of its own at the top.
        if (GetParam().scale != std::floor(GetParam().scale)) {
            EXPECT_NE(side.edge.inner, kWindow) << "a gap inside the frame along the " << side.side;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, LogAreaTest,
                         ::testing::Values(Case{1, 122, 0}, Case{1.25, 122, 0}, Case{1.25, 123, 1},
                                           Case{1.5, 122, 0}, Case{1.5, 123, 0}, Case{1.5, 122, 1},
                                           Case{1.75, 122, 0}, Case{1.75, 125, 1}, Case{2, 122, 0},
                                           Case{2, 123, 1}));

}  // namespace
}  // namespace vireska::testing
