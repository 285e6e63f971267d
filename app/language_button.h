#pragma once

#include <QRadioButton>
#include <functional>

namespace vireska {

// A radio button for one language that reports every choice exactly once. A click (mouse,
// Space, an arrow key within the group, the accessible Press action) emits clicked, also on
// the button already checked; the accessible Toggle action only checks the button, which
// emits toggled and no click. Both count, and a click that checks the button counts once.
class LanguageButton final : public QRadioButton {
  public:
    LanguageButton(QWidget* parent, std::function<void()> on_chosen);

  protected:
    void nextCheckState() override;

  private:
    std::function<void()> on_chosen_;
    bool checking_by_click_ = false;
};

}  // namespace vireska
