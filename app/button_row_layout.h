#pragma once

#include <QLayout>
#include <QList>

namespace vireska {

// Lays widgets side by side, each as wide as its size hint plus an equal share of the width
// left over, so they are equally wide only when their hints are. QHBoxLayout would share the
// whole width among expanding widgets instead, making them equal whatever their captions.
class ButtonRowLayout final : public QLayout {
  public:
    explicit ButtonRowLayout(QWidget* parent);
    ~ButtonRowLayout() override;
    ButtonRowLayout(const ButtonRowLayout&) = delete;
    ButtonRowLayout& operator=(const ButtonRowLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    int gap() const;

    QList<QLayoutItem*> items_;
};

}  // namespace vireska
