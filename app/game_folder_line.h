#pragma once

#include <QLineEdit>
#include <QString>

namespace vireska {

// The one game folder, shown where the drop-down among several would be: a read-only line that
// takes the keyboard focus, the path elided in the middle to the width it is given, the whole
// path as its tooltip and its accessible description. Copying copies the whole path.
class GameFolderLine final : public QLineEdit {
  public:
    GameFolderLine(const QString& path, QWidget* parent);

    const QString& path() const { return path_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void show_elided();

    QString path_;
};

}  // namespace vireska
