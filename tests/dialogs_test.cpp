// The real message boxes: Enter takes the first button, Escape and the close box the second.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/dialogs.h"
#include "support/app_fixture.h"

namespace vireska::testing {
namespace {

enum class Press { enter, escape, close_box };

// Acts on the box once it is open, from inside its own event loop.
void press_when_open(Press press) {
    // The zero timer fires only once an event loop runs. The dialog call blocks in its own loop,
    // so the press has to be queued before that call.
    QTimer::singleShot(0, qApp, [press] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            // With no modal box up yet, a fresh timer is queued and this turn ends, which lets the
            // loop go on opening the box. The retries have no limit: they go on until a modal
            // widget appears.
            press_when_open(press);
            return;
        }
        switch (press) {
            case Press::enter:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case Press::escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Press::close_box:
                // Closing the widget sends it a close event, as the title bar's button does,
                // without needing a window manager to click on.
                box->close();
                break;
        }
    });
}

struct QuestionCase {
    bool yes_no;
    Press press;
    bool expected;
};

class RealBoxesTest : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(RealBoxesTest, AnswerLikeThePlatform) {
    QWidget parent;
    QtDialogs dialogs(&parent);
    press_when_open(GetParam().press);
    const bool answer = GetParam().yes_no ? dialogs.ask_yes_no("title", "question")
                                          : dialogs.ask_ok_cancel("title", "question");
    EXPECT_EQ(answer, GetParam().expected);
}

// Both kinds of question must map the keys alike: Enter gives true, Escape and closing give false.
INSTANTIATE_TEST_SUITE_P(Keys, RealBoxesTest,
                         ::testing::Values(QuestionCase{true, Press::enter, true},
                                           QuestionCase{true, Press::escape, false},
                                           QuestionCase{true, Press::close_box, false},
                                           QuestionCase{false, Press::enter, true},
                                           QuestionCase{false, Press::escape, false},
                                           QuestionCase{false, Press::close_box, false}));

TEST(RealBoxes, InformationEndsOnEnter) {
    QWidget parent;
    QtDialogs dialogs(&parent);
    press_when_open(Press::enter);
    dialogs.information("title", "done");
    // information returns no answer to compare, so the test checks that it came back and left no
    // modal box open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A warning with details: the box shows them behind "Show Details…"; without, no such button.
TEST(RealBoxes, WarningCarriesItsDetails) {
    QWidget parent;
    QtDialogs dialogs(&parent);
    for (const QString& details : {QString("first reason\nsecond reason"), QString()}) {
        QString seen_details;
        bool seen = false;
        QTimer::singleShot(0, qApp, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                seen = true;
                seen_details = box->detailedText();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        dialogs.warning("title", "some folders failed", details);
        EXPECT_TRUE(seen);
        EXPECT_EQ(seen_details, details);
    }
}

}  // namespace
}  // namespace vireska::testing
