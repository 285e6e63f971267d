// The threads that share a directory's files while it is emptied: every index handled once,
// everyone stopping soon after a failure, and no thread before it is needed or after its owner.
#include "folders/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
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

INSTANTIATE_TEST_SUITE_P(Helpers, HelperThreadsTest, ::testing::Values(0u, 1u, 3u),
                         [](const auto& info) { return std::to_string(info.param) + "Helpers"; });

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
