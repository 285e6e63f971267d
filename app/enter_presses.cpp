#include "app/enter_presses.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

namespace vireska {
namespace {

class EnterAsSpace final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Ctrl+Enter and the like are shortcuts of their own; the keypad flag is no modifier.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        key->isAutoRepeat());
        QCoreApplication::sendEvent(watched, &space);
        event->setAccepted(space.isAccepted());
        return true;
    }
};

}  // namespace

void press_on_enter(QAbstractButton* button) {
    // One filter per button, owned by it, so it goes with the button.
    button->installEventFilter(new EnterAsSpace(button));
}

}  // namespace vireska
