// The threads that share a directory's files while it is emptied: every index handled once,
// everyone stopping soon after a failure, and no thread before it is needed or after its owner.
#include "folders/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/thread_count.h"

namespace vireska::detail {
namespace {

using testing::threads_of_this_process;

class HelperThreadsTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(HelperThreadsTest, HandleEveryIndexOnceInLoopAfterLoop) {
    HelperThreads helpers(GetParam());
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{5000}, std::size_t{3}}) {
        const auto calls = std::make_unique<std::atomic<int>[]>(count);
        auto body = [&](std::size_t i) {
            calls[i].fetch_add(1);
            return true;
        };
        EXPECT_TRUE(helpers.for_each(count, 4, body));
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i].load(), 1) << i << "/" << count;
    }
}

TEST_P(HelperThreadsTest, StopAtTheirNextIndexOnceACallFails) {
    HelperThreads helpers(GetParam());
    constexpr std::size_t kCount = 100000;
    std::atomic<std::size_t> calls{0};
    auto body = [&](std::size_t i) {
        calls.fetch_add(1);
        if (i == 10) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return true;
    };
    EXPECT_FALSE(helpers.for_each(kCount, 1, body));
    // Each thread finishes at most the call it was in; the whole loop would take ten seconds.
    EXPECT_LT(calls.load(), 1000u);
}

// Whichever thread a call throws on, every thread stops, none is left in the loop, and the
// exception reaches the caller.
TEST_P(HelperThreadsTest, HandAnExceptionToTheCallerOnceEveryThreadHasLeftTheLoop) {
    HelperThreads helpers(GetParam());
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool on_caller : {true, false}) {
        if (!on_caller && GetParam() == 0) continue;  // no helper to throw
        std::atomic<int> running{0};
        std::optional<int> left_running;
        auto body = [&](std::size_t i) {
            const bool throws = i >= 8 && (std::this_thread::get_id() == caller) == on_caller;
            running.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            running.fetch_sub(1);
            if (throws) throw std::runtime_error("thrown");
            return true;
        };
        try {
            helpers.for_each(100000, 1, body);
        } catch (const std::runtime_error&) {
            left_running = running.load();
        }
        EXPECT_EQ(left_running, 0) << (on_caller ? "thrown on the caller" : "thrown on a helper");
    }
    // The helpers are still there for the next loop.
    std::atomic<std::size_t> calls{0};
    auto count = [&](std::size_t) {
        calls.fetch_add(1);
        return true;
    };
    EXPECT_TRUE(helpers.for_each(500, 4, count));
    EXPECT_EQ(calls.load(), 500u);
}

INSTANTIATE_TEST_SUITE_P(Helpers, HelperThreadsTest, ::testing::Values(0u, 1u, 3u),
                         [](const auto& info) { return std::to_string(info.param) + "Helpers"; });

// A loop may take fewer helpers than there are: the descriptor budget may cover only so many.
TEST(HelperThreads, JoinALoopOnlyAsManyAsItAsksFor) {
    HelperThreads helpers(3);
    for (const unsigned wanted : {0u, 1u, 2u}) {
        std::mutex mutex;
        std::set<std::thread::id> seen;
        auto body = [&](std::size_t) {
            {
                std::lock_guard lock(mutex);
                seen.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            return true;
        };
        EXPECT_TRUE(helpers.for_each(200, 1, body, wanted));
        EXPECT_LE(seen.size(), wanted + 1) << wanted;
        EXPECT_TRUE(seen.count(std::this_thread::get_id()) == 1) << "the caller always works";
    }
}

TEST(HelperThreads, StartAtTheFirstLoopAndAreJoinedWhenTheOwnerGoes) {
    if (!threads_of_this_process()) GTEST_SKIP() << "cannot count this process's threads";
    const std::size_t alone = *threads_of_this_process();
    {
        HelperThreads helpers(3);
        EXPECT_EQ(threads_of_this_process(), alone) << "none before a loop needs them";
        std::atomic<std::size_t> seen{0};
        auto body = [&](std::size_t) {
            const std::size_t now = *threads_of_this_process();
            for (std::size_t before = seen.load(); now > before;) {
                if (seen.compare_exchange_weak(before, now)) break;
            }
            return true;
        };
        EXPECT_TRUE(helpers.for_each(64, 4, body));
        EXPECT_EQ(seen.load(), alone + 3);
        EXPECT_EQ(threads_of_this_process(), alone + 3) << "they wait for the next loop";
    }
    EXPECT_EQ(threads_of_this_process(), alone);
}

}  // namespace
}  // namespace vireska::detail
