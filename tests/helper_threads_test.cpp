// The threads that share an emptying: every index handled once, loops opened inside loops
// shared too, everyone stopping soon after a failure, no helper joining without the
// descriptors it needs, and no thread before it is needed or after its owner.
#include "folders/sys/helper_threads.h"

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
using testing::threads_once_joined_ones_are_gone;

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

// Loops opened inside a loop's calls, on any thread and three deep, each handle every index
// once, and their calls run on several threads.
TEST(HelperThreads, ShareTheLoopsOpenedInsideALoop) {
    HelperThreads helpers(3);
    constexpr std::size_t kOuter = 6;
    constexpr std::size_t kInner = 40;
    std::mutex mutex;
    std::set<std::thread::id> inner_threads;
    std::atomic<int> innermost_calls{0};
    auto innermost = [&](std::size_t) {
        innermost_calls.fetch_add(1);
        return true;
    };
    const auto inner_calls = std::make_unique<std::atomic<int>[]>(kOuter * kInner);
    auto outer = [&](std::size_t i) {
        auto inner = [&](std::size_t j) {
            inner_calls[i * kInner + j].fetch_add(1);
            {
                std::lock_guard lock(mutex);
                inner_threads.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return helpers.for_each(3, 1, innermost);
        };
        return helpers.for_each(kInner, 1, inner);
    };
    EXPECT_TRUE(helpers.for_each(kOuter, 1, outer));
    for (std::size_t k = 0; k < kOuter * kInner; ++k) ASSERT_EQ(inner_calls[k].load(), 1) << k;
    EXPECT_EQ(innermost_calls.load(), static_cast<int>(kOuter * kInner * 3));
    EXPECT_GT(inner_threads.size(), 1u);
}

// While the caller waits for the helpers still in its loop, it takes part in a loop opened
// after its own: here the one its other index opened, on whichever thread took that.
TEST(HelperThreads, TheCallerHelpsWithALoopOpenedInItsOwnWhileItWaits) {
    HelperThreads helpers(1);
    std::atomic<bool> second_started{false};
    std::mutex mutex;
    std::set<std::thread::id> inner_threads;
    auto inner = [&](std::size_t) {
        {
            std::lock_guard lock(mutex);
            inner_threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    };
    auto outer = [&](std::size_t i) {
        if (i == 1) {
            second_started = true;
            return helpers.for_each(400, 1, inner);
        }
        // The two indices on two threads: this one goes on once the other has begun.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!second_started && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        return second_started.load();
    };
    EXPECT_TRUE(helpers.for_each(2, 1, outer));
    EXPECT_EQ(inner_threads.size(), 2u) << "both threads took part in the inner loop";
}

// A helper joins a loop only once it has taken what the loop costs from the pool, and gives it
// back when it leaves: a pool covering two helpers lets in no more than two.
TEST(HelperThreads, JoinALoopOnlyWithTheDescriptorsItCosts) {
    HelperThreads helpers(3);
    DescriptorPool pool(5);
    std::mutex mutex;
    std::set<std::thread::id> seen;
    std::atomic<std::size_t> least_left{5};
    auto body = [&](std::size_t) {
        {
            std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
        }
        for (std::size_t left = least_left.load(); pool.available() < left;) {
            if (least_left.compare_exchange_weak(left, pool.available())) break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        return true;
    };
    EXPECT_TRUE(helpers.for_each(200, 1, body, 3, JoiningCost{&pool, 2}));
    EXPECT_LE(seen.size(), 3u) << "the caller and two helpers at most";
    EXPECT_GE(least_left.load(), 1u);
    EXPECT_EQ(pool.available(), 5u) << "every helper gave back what it took";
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
    EXPECT_EQ(threads_once_joined_ones_are_gone(alone), alone);
}

}  // namespace
}  // namespace vireska::detail
