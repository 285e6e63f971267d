#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/poster.h"
#include "support/app_fixture.h"
#include "support/shown_texts.h"

namespace vireska::testing {
namespace {

namespace fs = std::filesystem;
using namespace shown;

class MeasuringRunTest : public AppFixture {
  protected:
    // The application is not started here, so that a test can first place files in the folders or
    // choose its own measuring function.
    void SetUp() override { make_base_folder(); }
};

TEST_F(MeasuringRunTest, MeasuresTheRealFoldersAndShowsSizesTotalAndTwoLogLines) {
    write_file(folders[0].path / "a.trk", 1536);
    write_file(folders[1].path / ".hidden.log", 512);
    fs::create_directories(folders[2].path / "empty");
    // metashaders2 is missing; fxo holds a file but is not selected in the total.
    write_file(folders[4].path / "x.fxo", 3 * 1024 * 1024, true);

    start();
    ASSERT_TRUE(wait_for_measuring_run());
    // Unselect after the run, then reselect: the total must follow the selection only.
    const struct {
        const char* name;
        const char* text;
        const char* colour;
    } expected[] = {{"Tracks", "1.5 KB", "darkred"},
                    {"Logs", "512.0 Bytes", "darkred"},
                    {"temp", "0 Bytes", "gray"},
                    {"metashaders2", "0 Bytes", "gray"},
                    {"fxo", "3.0 MB", "darkred"}};
    for (const auto& row : expected) {
        QLabel* label = app->size_labels.at(row.name);
        EXPECT_EQ(label->text(), row.text) << row.name;
        EXPECT_EQ(text_colour(label), QColor(row.colour)) << row.name;
    }
    EXPECT_EQ(app->total_size_bytes, 1536u + 512u + 3u * 1024 * 1024);
    EXPECT_EQ(app->total_size_label->text(), QString(kTotalSizePrefixEl) + "3.0 MB");
    EXPECT_TRUE(app->clean_button->isEnabled());
    EXPECT_EQ(log_text(), QString(kCalcStartEl) + kCalcCompleteEl);
}

TEST_F(MeasuringRunTest, LabelsChangeOneByOneInListOrder) {
    Gate third_folder;
    // Sizes run from 1 KB to 5 KB by index, so every label has a text of its own and a result
    // shown in the wrong row would be noticed.
    start([&](const fs::path& path) -> std::uint64_t {
        const std::size_t index = index_of(path);
        if (index == 2) third_folder.wait();
        return 1024 * (index + 1);
    });
    ASSERT_TRUE(third_folder.wait_for_arrival());
    // The worker is done with "Logs" once it reaches the third folder, but the label change still
    // has to get its turn on this thread, so it is polled for and not checked at once.
    ASSERT_TRUE(wait_until([&] { return app->size_labels.at("Logs")->text() == "2.0 KB"; }));

    EXPECT_EQ(app->size_labels.at("Tracks")->text(), "1.0 KB");
    for (const char* later : {"temp", "metashaders2", "fxo"})
        EXPECT_EQ(app->size_labels.at(later)->text(), "...bytes") << later;
    // The total waits for the end of the run.
    EXPECT_EQ(app->total_size_bytes, 0u);
    EXPECT_FALSE(app->clean_button->isEnabled());

    third_folder.open();
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_EQ(app->size_labels.at("fxo")->text(), "5.0 KB");
    // 1 + 2 + 3 + 4 + 5 = 15 KB.
    EXPECT_EQ(app->total_size_bytes, 15u * 1024);
    EXPECT_TRUE(app->clean_button->isEnabled());
}

TEST_F(MeasuringRunTest, EmptyAndMissingFoldersLeaveCleanDisabled) {
    start();
    ASSERT_TRUE(wait_for_measuring_run());
    for (const FolderInfo& folder : folders) {
        EXPECT_EQ(app->size_labels.at(folder.name)->text(), "0 Bytes");
        EXPECT_EQ(text_colour(app->size_labels.at(folder.name)), QColor("gray"));
    }
    EXPECT_EQ(text_colour(app->total_size_label), QColor("gray"));
    EXPECT_FALSE(app->clean_button->isEnabled());
}

TEST_F(MeasuringRunTest, AFolderWhoseMeasuringThrowsShowsZeroAndTheRunGoesOn) {
    start([&](const fs::path& path) -> std::uint64_t {
        if (index_of(path) == 1) throw std::bad_alloc();
        return 1024;
    });
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_EQ(app->size_labels.at("Logs")->text(), "0 Bytes");
    EXPECT_EQ(text_colour(app->size_labels.at("Logs")), QColor("gray"));
    EXPECT_EQ(app->size_labels.at("fxo")->text(), "1.0 KB");
    EXPECT_EQ(app->total_size_bytes, 4u * 1024);
    EXPECT_EQ(log_text(), QString(kCalcStartEl) + kCalcCompleteEl);
}

TEST_F(MeasuringRunTest, LanguageSwitchDuringARunResetsTheLogAndEndsInTheNewLanguage) {
    Gate first_folder;
    start([&](const fs::path& path) -> std::uint64_t {
        if (index_of(path) == 0) first_folder.wait();
        return 0;
    });
    ASSERT_TRUE(first_folder.wait_for_arrival());
    QTest::mouseClick(static_cast<QRadioButton*>(element("rb_en")), Qt::LeftButton);
    EXPECT_EQ(log_text(), kCalcStartEn);

    first_folder.open();
    ASSERT_TRUE(wait_for_measuring_run());
    EXPECT_EQ(log_text(), QString(kCalcStartEn) + kCalcCompleteEn);
}

TEST_F(MeasuringRunTest, ClosingDuringAWalkStopsTheWorkerAfterItsFolder) {
    Gate second_folder;
    // Atomic because the worker counts while this thread reads.
    std::atomic<int> measured{0};
    start([&](const fs::path& path) -> std::uint64_t {
        ++measured;
        if (index_of(path) == 1) second_folder.wait();
        return 4096;
    });
    ASSERT_TRUE(second_folder.wait_for_arrival());
    dialogs.answer = [](const Asked&) { return true; };
    window->close();
    // Deferred deletion needs its event delivered explicitly here. The worker is still held in the
    // second folder, so the window is gone before the next post.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());

    second_folder.open();
    workers.wait_until_idle();  // returns: the worker ended at its next post
    // Folders 0 and 1 were measured; the refused post kept the worker from going on to folder 2.
    EXPECT_EQ(measured.load(), 2);
    EXPECT_EQ(folders[1].size_bytes.load(), 4096u);  // stored before the post was refused
    EXPECT_EQ(folders[2].size_bytes.load(), 0u);
}

TEST_F(MeasuringRunTest, AWorkerThatCannotStartLeavesTheCleanButtonAsItWas) {
    start([](const fs::path&) { return std::uint64_t{1024}; });
    ASSERT_TRUE(wait_for_measuring_run());
    ASSERT_TRUE(app->clean_button->isEnabled());

    // The same error std::thread reports when the system cannot create another thread.
    Workers failing([](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    // A second window on the same records whose threads never start.
    QPointer<TopLevelWindow> other = new TopLevelWindow;
    AppServices services{dialogs, failing};
    VireskaApp stuck(*other, folders, services);
    ASSERT_TRUE(stuck.started());
    EXPECT_EQ(failing.running(), 0);
    // The shared records still hold the sizes from the first run, so the button becomes enabled
    // without a worker. Only then can the next call show that a failed start leaves it enabled.
    stuck.recalculate_total_size();
    ASSERT_TRUE(stuck.clean_button->isEnabled());
    stuck.calculate_sizes_and_update_gui();
    EXPECT_TRUE(stuck.clean_button->isEnabled());
    EXPECT_EQ(failing.running(), 0);
    delete other.data();
}

TEST(Poster, RunsCallsInOrderAndRefusesOnceTheWindowIsGone) {
    QObject window;
    auto poster = Poster::create(&window);
    // Needs no lock: the worker only posts, and the calls that append run on this thread.
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(poster->post([&ran, i] { ran.push_back(i); }));
    });
    // This thread is blocked here and runs no events, so the join can return only because post()
    // queues a call without waiting for it to run.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 100; }, 10000));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);

    bool late_ran = false;
    ASSERT_TRUE(poster->post([&] { late_ran = true; }));
    poster->window_gone();  // before the queued call gets its turn
    QCoreApplication::processEvents();
    EXPECT_FALSE(late_ran);
    EXPECT_FALSE(poster->post([] {}));
}

TEST(Workers, CountsRunningThreadsAndRecoversFromAFailedStart) {
    Workers workers;
    Gate gate;
    workers.start([&] { gate.wait(); });
    workers.start([&] { gate.wait(); });
    // Both bodies must be inside the gate before the count is read.
    ASSERT_TRUE(gate.wait_for_arrival(2));
    EXPECT_EQ(workers.running(), 2);
    gate.open();
    workers.wait_until_idle();
    EXPECT_EQ(workers.running(), 0);

    Workers failing([](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_THROW(failing.start([] {}), std::system_error);
    EXPECT_EQ(failing.running(), 0);
    // Would wait forever if the failed start had left its worker in the count.
    failing.wait_until_idle();
}

TEST(Workers, CountFallsOnlyOnceTheBodyAndWhatItHoldsAreDestroyed) {
    // Runs the body on the calling thread and lets the body's wrapper die afterwards, as a
    // thread's start routine would.
    Workers workers([](std::function<void()> body) { body(); });
    struct Held {
        Workers& workers;
        int& running_when_destroyed;
        ~Held() { running_when_destroyed = workers.running(); }
    };
    int running_when_destroyed = -1;
    // The temporary passed in is destroyed at once and writes 0 to the variable; the shared object
    // overwrites that when the body's last reference goes.
    auto held = std::make_shared<Held>(Held{workers, running_when_destroyed});
    // Moved in, so that the body owns the only reference and destroying the body destroys Held.
    // The expected 1 means the worker was still counted at that moment.
    workers.start([held = std::move(held)] {});
    EXPECT_EQ(running_when_destroyed, 1);
    EXPECT_EQ(workers.running(), 0);
}

TEST(Workers, AnExceptionLeavingABodyEndsOnlyThatWorker) {
    Workers workers;
    workers.start([] { throw std::runtime_error("unexpected"); });
    // Not derived from std::exception, so only a catch-all handler stops it. An exception leaving
    // a thread's function would end the whole process.
    workers.start([] { throw 42; });
    workers.wait_until_idle();
    EXPECT_EQ(workers.running(), 0);
}

}  // namespace
}  // namespace vireska::testing
