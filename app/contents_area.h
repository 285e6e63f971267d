#pragma once

#include <QScrollArea>

namespace vireska {

// Holds everything of the window above the buttons. Normally it is exactly as large as its
// contents and shows no scroll bar, as if it were not there. Only on a screen so low that even
// the shortest log leaves the window taller than the screen is it given a most height: then its
// contents scroll, and the buttons below stay on the screen.
class ContentsArea final : public QScrollArea {
  public:
    explicit ContentsArea(QWidget* parent);

    // A height in pixels, or -1 for the contents' own.
    void set_most_height(int height);
    int most_height() const { return most_height_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int most_height_ = -1;
};

}  // namespace vireska
