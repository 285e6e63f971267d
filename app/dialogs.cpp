#include "app/dialogs.h"

#include <QMessageBox>

namespace vireska {
namespace {

void tell(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& message,
          const QString& details = {}) {
    QMessageBox box(icon, title, message, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
}

bool ask(QWidget* parent, const QString& title, const QString& message,
         QMessageBox::StandardButton yes, QMessageBox::StandardButton no) {
    QMessageBox box(QMessageBox::Question, title, message, yes | no, parent);
    // Both setters look the button up among those the box already has, so the constructor must be
    // given yes and no first.
    box.setDefaultButton(yes);
    // Escape and the title bar's close button both map to the escape button.
    box.setEscapeButton(no);
    // exec() returns the pressed standard button, so Escape gives false here.
    return box.exec() == yes;
}

}  // namespace

void QtDialogs::error(const QString& title, const QString& message) {
    tell(parent_, QMessageBox::Critical, title, message);
}

void QtDialogs::information(const QString& title, const QString& message) {
    tell(parent_, QMessageBox::Information, title, message);
}

void QtDialogs::warning(const QString& title, const QString& message, const QString& details) {
    tell(parent_, QMessageBox::Warning, title, message, details);
}

bool QtDialogs::ask_yes_no(const QString& title, const QString& message) {
    return ask(parent_, title, message, QMessageBox::Yes, QMessageBox::No);
}

bool QtDialogs::ask_ok_cancel(const QString& title, const QString& message) {
    return ask(parent_, title, message, QMessageBox::Ok, QMessageBox::Cancel);
}

}  // namespace vireska
