#include "support/app_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "support/shown_texts.h"

namespace vireska::testing {

bool ScriptedDialogs::record(Asked::Kind kind, const QString& title, const QString& message) {
    // Recorded before the script runs, so the script already finds this box last in the list.
    asked.push_back({kind, title, message});
    return answer(asked.back());
}

void ScriptedDialogs::error(const QString& title, const QString& message) {
    record(Asked::error, title, message);
}
void ScriptedDialogs::information(const QString& title, const QString& message) {
    record(Asked::information, title, message);
}
void ScriptedDialogs::warning(const QString& title, const QString& message,
                              const QString& details) {
    asked.push_back({Asked::warning, title, message, details});
    answer(asked.back());
}
bool ScriptedDialogs::ask_yes_no(const QString& title, const QString& message) {
    return record(Asked::yes_no, title, message);
}
bool ScriptedDialogs::ask_ok_cancel(const QString& title, const QString& message) {
    return record(Asked::ok_cancel, title, message);
}

void Gate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

Gate::~Gate() {
    std::unique_lock lock(mutex_);
    open_ = true;
    changed_.notify_all();
    // Waiting releases the mutex, which lets the held workers leave; each signals again once it
    // has lowered inside_.
    changed_.wait(lock, [this] { return inside_ == 0; });
}

void Gate::wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --inside_;
    // Signalled with the mutex still held, so the destructor cannot finish and destroy changed_
    // during this call.
    changed_.notify_all();
}

bool Gate::wait_for_arrival(int count) {
    return QTest::qWaitFor(
        [&] {
            std::lock_guard lock(mutex_);
            return arrived_ >= count;
        },
        10000);
}

void AppFixture::TearDown() {
    // Workers touch the records and the application until they end.
    workers.wait_until_idle();
    // The application was built on a reference to the window, so it goes first. The QPointer is
    // null if the window is already gone, and the delete then does nothing.
    app.reset();
    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AppFixture::make_base_folder() {
    std::filesystem::create_directories(base_folder_of(folders));
}

void AppFixture::start(AppServices::Measure measure, AppServices::Clear clear) {
    start_with({&folders}, std::move(measure), std::move(clear));
}

void AppFixture::start_with(std::vector<FolderList*> game_folders, AppServices::Measure measure,
                            AppServices::Clear clear) {
    AppServices services{dialogs, workers};
    // An empty function keeps what AppServices starts with.
    if (measure) services.measure = std::move(measure);
    if (clear) services.clear = std::move(clear);
    services.also_looked_in = also_looked_in;
    if (game_use) services.game_use = game_use;
    app = std::make_unique<VireskaApp>(*window, std::move(game_folders), std::move(services));
}

bool AppFixture::wait_until(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

void AppFixture::press_clean() {
    app->clean_button->click();
    EXPECT_TRUE(wait_until([&] { return !app->checking_game_use; }));
}

bool AppFixture::wait_for_measuring_run() {
    const QString done =
        app->current_lang == "el" ? shown::kCalcCompleteEl : shown::kCalcCompleteEn;
    return wait_until([&] { return log_text().endsWith(done) && workers.running() == 0; });
}

std::size_t AppFixture::index_of(const std::filesystem::path& path) const {
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (folders[i].path == path) return i;
    // The size of the list means that no record has this path.
    return folders.size();
}

QString AppFixture::log_text() const {
    return app->log_area->toPlainText();
}

QStringList AppFixture::tab_chain() const {
    QStringList chain;
    QWidget* widget = element("rb_el");
    do {
        // Tests one bit: StrongFocus (11) contains TabFocus (1), ClickFocus (2) does not and is
        // skipped.
        if (widget->focusPolicy() & Qt::TabFocus) {
            const QString name = widget->accessibleName();
            chain << (name.isEmpty() ? widget->property("text").toString() : name);
        }
        widget = widget->nextInFocusChain();
    } while (widget != element("rb_el") && chain.size() < 50);
    return chain;
}

QWidget* AppFixture::element(const char* key) const {
    return app->ui_elements.at(key);
}

QColor AppFixture::text_colour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

}  // namespace vireska::testing
