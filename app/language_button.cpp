#include "app/language_button.h"

namespace vireska {

LanguageButton::LanguageButton(QWidget* parent, std::function<void()> on_chosen)
    : QRadioButton(parent), on_chosen_(std::move(on_chosen)) {
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked && !checking_by_click_) on_chosen_();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { on_chosen_(); });
}

// A click changes the check state only through here, and its clicked signal follows, so the
// toggle it causes is left to that signal.
void LanguageButton::nextCheckState() {
    checking_by_click_ = true;
    QRadioButton::nextCheckState();
    checking_by_click_ = false;
}

}  // namespace vireska
