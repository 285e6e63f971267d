#pragma once

class QAbstractButton;

namespace vireska {

// Makes Enter (Return or the keypad's Enter) on the focused `button` do exactly what Space does,
// as in Windows' and KDE's dialogs: the key reaches the button as Space, so whatever Space does
// there, or is kept from doing, holds for Enter too.
void press_on_enter(QAbstractButton* button);

}  // namespace vireska
