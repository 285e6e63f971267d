// The window on the screen it is on: the log gives up lines, down to 3, until the window fits;
// lower still, what is above the buttons scrolls. Runs on three offscreen screens (see
// fixtures/screens.json): 1280x500 (the first), 1920x1080 and 1280x400.
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "app/contents_area.h"
#include "support/app_fixture.h"

namespace vireska::testing {
namespace {

class WindowFitTest : public AppFixture {
  protected:
    void SetUp() override {
        make_base_folder();
        ASSERT_EQ(QGuiApplication::screens().size(), 3) << "the offscreen screens are missing";
    }

    QScreen* screen_named(const char* name) {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == name) return screen;
        return nullptr;
    }

    void show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
    }

    void move_to(const char* name) {
        QScreen* screen = screen_named(name);
        ASSERT_NE(screen, nullptr);
        window->winId();  // the native window, also before the first show
        window->windowHandle()->setScreen(screen);
        window->move(screen->availableGeometry().topLeft());
        settle();
        ASSERT_EQ(window->screen(), screen);
    }

    static void settle() {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The whole window and both buttons on the window's screen.
    void expect_on_screen() {
        const QRect available = window->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->height() << " px high on " << available.height();
        for (const QPushButton* button : {app->clean_button, app->cancel_button}) {
            const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(available.contains(on_screen)) << button->text().toStdString();
            EXPECT_TRUE(button->isVisible());
        }
    }

    // The log keeps its 65 characters whatever its lines.
    void expect_log_width() {
        const QFontMetrics courier(app->log_area->font());
        EXPECT_GE(app->log_area->viewport()->width(), 65 * courier.horizontalAdvance('0'));
    }

    int log_lines_shown() {
        const QFontMetrics courier(app->log_area->font());
        return app->log_area->viewport()->height() / courier.lineSpacing();
    }
};

TEST_F(WindowFitTest, GivesUpLogLinesOnALowScreenAndTakesThemBackOnAHighOne) {
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    show();

    // 500 px: fewer lines than 10, more than 3, and nothing scrolls.
    ASSERT_EQ(window->screen()->name(), "mid");
    EXPECT_LT(app->log_lines(), VireskaApp::kLogLines);
    EXPECT_GT(app->log_lines(), VireskaApp::kFewestLogLines);
    EXPECT_EQ(log_lines_shown(), app->log_lines());
    EXPECT_EQ(app->contents_area->most_height(), -1);
    // As many as fit: one more would not.
    EXPECT_GT(window->height() + QFontMetrics(app->log_area->font()).lineSpacing(), 500);
    expect_on_screen();
    expect_log_width();
    const int width = window->width();

    // To a full HD screen: the whole log again.
    move_to("high");
    EXPECT_EQ(app->log_lines(), VireskaApp::kLogLines);
    EXPECT_EQ(log_lines_shown(), VireskaApp::kLogLines);
    EXPECT_EQ(window->width(), width);
    expect_on_screen();

    // 400 px: even 3 lines are too many; the contents scroll and the buttons stay on the screen.
    move_to("low");
    EXPECT_EQ(app->log_lines(), VireskaApp::kFewestLogLines);
    EXPECT_GT(app->contents_area->most_height(), 0);
    expect_on_screen();
    expect_log_width();

    // And back: no scrolling where the lines can give way.
    move_to("mid");
    EXPECT_EQ(app->contents_area->most_height(), -1);
    EXPECT_GT(app->log_lines(), VireskaApp::kFewestLogLines);
    expect_on_screen();
}

// Opened on a full HD screen, the window is as docs/development.md lays it out ("The window's
// layout"), in either language.
TEST_F(WindowFitTest, AFullHdScreenKeepsTheWholeLog) {
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    move_to("high");
    show();
    ASSERT_EQ(window->screen()->name(), "high");
    EXPECT_EQ(app->log_lines(), VireskaApp::kLogLines);
    EXPECT_EQ(log_lines_shown(), VireskaApp::kLogLines);
    EXPECT_EQ(app->contents_area->most_height(), -1);
    // A language switch changes captions, not the fit.
    QTest::mouseClick(static_cast<QWidget*>(element("rb_en")), Qt::LeftButton);
    settle();
    EXPECT_EQ(app->log_lines(), VireskaApp::kLogLines);
    expect_on_screen();
}

}  // namespace
}  // namespace vireska::testing
