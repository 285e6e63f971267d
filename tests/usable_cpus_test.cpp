// The processors the automatic thread counts start from: those this process may run on, which
// a container or `taskset` narrows, rather than every processor of the machine.
#include "folders/sys/usable_cpus.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <thread>
#include <vector>

#include "folders/clear_folder.h"
#include "folders/sys/thread_count.h"

#ifdef __linux__
#include "support/descriptor_limit.h"
#endif

namespace vireska {
namespace {

// As this process stands: every processor it may run on, measuring one thread per processor up
// to eight, emptying eight threads on posix (removing waits on the journal as much as it
// works) and one on Windows, whose emptier runs on the caller's thread.
TEST(UsableCpus, CountTheProcessorsThisProcessMayRunOn) {
#ifdef __linux__
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    const unsigned processors = static_cast<unsigned>(CPU_COUNT(&mine));
#else
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
#endif
    EXPECT_EQ(usable_cpus(), processors);
    EXPECT_EQ(detail::walk_thread_count(0), std::min(processors, 8u));
#ifdef _WIN32
    EXPECT_EQ(automatic_clear_threads(), 1u);
#else
    EXPECT_EQ(automatic_clear_threads(), 8u);
#endif
}

#ifdef __linux__
// `taskset -c` narrows the mask of a process's threads as sched_setaffinity does for one's own.
// On a thread narrowed to some of this machine's processors, measuring takes one thread per
// processor up to eight, emptying eight threads however many processors there are.
struct Narrowed {
    unsigned processors;
    unsigned measuring;
    unsigned emptying;
};

TEST(UsableCpus, FollowTheAffinityMask) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) allowed.push_back(cpu);
    }
    for (const Narrowed& c : {Narrowed{1, 1, 8}, Narrowed{2, 2, 8}, Narrowed{10, 8, 8}}) {
        if (allowed.size() < c.processors) continue;  // a smaller machine
        std::thread([&] {
            cpu_set_t narrowed;
            CPU_ZERO(&narrowed);
            for (unsigned i = 0; i < c.processors; ++i) CPU_SET(allowed[i], &narrowed);
            ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
            EXPECT_EQ(usable_cpus(), c.processors);
            EXPECT_EQ(detail::walk_thread_count(0), c.measuring) << c.processors;
            EXPECT_EQ(automatic_clear_threads(), c.emptying) << c.processors;
        }).join();
    }
    EXPECT_EQ(usable_cpus(), allowed.size()) << "this thread's own mask is untouched";
}

// However many processors, emptying starts no more threads than its share of the descriptor
// limit lets take part at once, two descriptors each: a quarter of 32 is 8, so 4 threads.
TEST(UsableCpus, EmptyingTakesNoMoreThreadsThanItsDescriptorsSeat) {
    const testing::DescriptorLimit limit(32);
    EXPECT_EQ(automatic_clear_threads(), 4u);
}
#endif

}  // namespace
}  // namespace vireska
