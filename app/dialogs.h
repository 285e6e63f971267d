#pragma once

#include <QString>

class QWidget;

namespace vireska {

// The tool's modal message boxes. The window thread waits for the answer; posted calls keep
// running meanwhile. Tests substitute a scripted implementation.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void error(const QString& title, const QString& message) = 0;
    virtual void information(const QString& title, const QString& message) = 0;
    void warning(const QString& title, const QString& message) { warning(title, message, {}); }
    // With `details` behind the box's "Show Details…" button, where they are not empty.
    virtual void warning(const QString& title, const QString& message, const QString& details) = 0;
    // Yes is the default; Escape and the box's close button answer No.
    virtual bool ask_yes_no(const QString& title, const QString& message) = 0;
    // OK is the default; Escape and the box's close button answer Cancel.
    virtual bool ask_ok_cancel(const QString& title, const QString& message) = 0;
};

// QMessageBox with the platform's own button captions, modal to `parent`.
class QtDialogs final : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}

    void error(const QString& title, const QString& message) override;
    void information(const QString& title, const QString& message) override;
    using Dialogs::warning;
    void warning(const QString& title, const QString& message, const QString& details) override;
    bool ask_yes_no(const QString& title, const QString& message) override;
    bool ask_ok_cancel(const QString& title, const QString& message) override;

  private:
    QWidget* parent_;
};

}  // namespace vireska
