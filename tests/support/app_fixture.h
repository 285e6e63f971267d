#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "app/dialogs.h"
#include "app/top_level_window.h"
#include "app/vireska_app.h"
#include "app/workers.h"
#include "folders/folder_info.h"
#include "support/temp_dir.h"

class QWidget;

// Readable failures: gtest would otherwise print QString as a list of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vireska::testing {

// A message box the window asked for, and how the script answered it.
struct Asked {
    enum Kind { error, information, warning, yes_no, ok_cancel };
    Kind kind;
    QString title;
    QString message;
    QString details = {};  // a warning's "Show Details…" text
};

// Answers message boxes from a script and records every one. The script runs "while the box is
// open", so a test can act at that moment.
class ScriptedDialogs final : public Dialogs {
  public:
    std::vector<Asked> asked;
    std::function<bool(const Asked&)> answer = [](const Asked&) { return true; };

    void error(const QString& title, const QString& message) override;
    void information(const QString& title, const QString& message) override;
    using Dialogs::warning;
    void warning(const QString& title, const QString& message, const QString& details) override;
    bool ask_yes_no(const QString& title, const QString& message) override;
    bool ask_ok_cancel(const QString& title, const QString& message) override;

  private:
    bool record(Asked::Kind kind, const QString& title, const QString& message);
};

// A gate a worker waits at until the test opens it. Going out of scope opens it and waits until
// no worker is inside any more, so a test may end while a worker is still passing through.
class Gate {
  public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate();

    void open();
    void wait();
    // Window thread: waits (running events) until a worker has reached wait().
    bool wait_for_arrival(int count = 1);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
    int inside_ = 0;
};

// A window over a temporary home, with scripted boxes and real worker threads.
class AppFixture : public ::testing::Test {
  protected:
    void TearDown() override;

    // Makes "Saved Games/DCS.openbeta" in the temporary home.
    void make_base_folder();
    void start(AppServices::Measure measure = nullptr, AppServices::Clear clear = nullptr);
    // As start(), with several game folders, the first shown.
    void start_with(std::vector<FolderList*> game_folders, AppServices::Measure measure = nullptr,
                    AppServices::Clear clear = nullptr);
    // Runs events until the predicate holds (10 s at most).
    bool wait_until(const std::function<bool()>& condition);
    bool wait_for_measuring_run();
    // Clicks Clean and runs events until the game-in-use check has answered: the confirmation,
    // or the box saying that the game is running, has then been asked.
    void press_clean();

    // The position of the record with this path in the list.
    std::size_t index_of(const std::filesystem::path& path) const;
    QString log_text() const;
    QWidget* element(const char* key) const;
    // What Tab visits, from the Greek choice round to it again: each control's accessible name,
    // else its text.
    QStringList tab_chain() const;
    static QColor text_colour(const QWidget* widget);

    TempDir home{"vireska-app"};
    FolderList folders = make_folders_to_clear(home.path());
    std::vector<std::filesystem::path> also_looked_in;  // handed to the application by start()
    AppServices::GameUseCheck game_use;                 // likewise, where set
    ScriptedDialogs dialogs;
    Workers workers;
    QPointer<TopLevelWindow> window = new TopLevelWindow;
    std::unique_ptr<VireskaApp> app;
};

}  // namespace vireska::testing
