#pragma once

// Internal to the folders library: threads that help with loops, several of them open at once
// and opened from any thread, a loop's body included (the posix emptier's, and the start-up
// search's).

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "folders/sys/descriptor_pool.h"
#include "folders/sys/usable_cpus.h"

namespace vireska::detail {

// What a helper must take from a pool of descriptors before it joins a loop, given back once it
// has left; a helper that cannot take it stays out.
struct JoiningCost {
    DescriptorPool* pool = nullptr;
    std::size_t descriptors = 0;
};

// Helpers are started at the first loop that has them, wait between loops, and are joined when
// the object goes, so none outlives its owner. An idle helper joins the oldest open loop that
// has indices left and a seat free. A loop never waits for a helper to wake: the calling thread
// takes whatever no helper has taken yet, and while it waits for the helpers still in its loop
// it takes part in other open loops.
class HelperThreads {
  public:
    explicit HelperThreads(unsigned helpers) : wanted_(helpers) {}
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Calls `body(i)` once for every i in [0, count), on this thread and at most `helpers` of
    // the helpers, each taking `per_take` indices at a time, until a call returns false or
    // throws: the threads then stop at their next index. Returns once no call is running, true
    // when every index was handled; the first exception any thread met in this loop is thrown
    // again here. Everything the calls wrote is visible here. May be called from inside a body.
    template <class Body>
    bool for_each(std::size_t count, std::size_t per_take, Body& body,
                  unsigned helpers = std::numeric_limits<unsigned>::max(), JoiningCost cost = {}) {
        Loop loop(
            count, per_take, [](void* b, std::size_t i) { return (*static_cast<Body*>(b))(i); },
            &body, helpers, cost);
        run(loop);
        return !loop.stopped.load();
    }

  private:
    struct Loop {
        Loop(std::size_t total, std::size_t per_take, bool (*call_body)(void*, std::size_t),
             void* loop_body, unsigned helpers, JoiningCost joining)
            : count(total),
              take(per_take > 0 ? per_take : 1),
              call(call_body),
              body(loop_body),
              cost(joining),
              seats(helpers) {}
        const std::size_t count;
        const std::size_t take;
        bool (*const call)(void*, std::size_t);
        void* const body;
        const JoiningCost cost;
        unsigned seats;           // helpers that may still join; under the mutex
        std::uint64_t order = 0;  // when it was opened; under the mutex
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopped{false};
        // Helpers inside. Raised only under the mutex while the loop is open, so once it is
        // withdrawn and seen at 0, no helper touches the loop any more.
        std::atomic<unsigned> members{0};
        std::atomic<bool> threw{false};
        std::exception_ptr exception;  // the first one, written by whoever set `threw`

        bool has_work() const noexcept { return !stopped && next.load() < count; }
        void stop_with(std::exception_ptr thrown) noexcept;
    };

    void run(Loop& loop);
    void start_helpers();
    void help();
    Loop* join_open_loop(std::uint64_t after);
    void work_in(Loop& loop) noexcept;
    static void take_part(Loop& loop);

    const unsigned wanted_;
    bool started_ = false;  // by the first loop, before any helper runs
    std::vector<std::thread> threads_;
    std::atomic<bool> quitting_{false};

    std::mutex mutex_;
    std::vector<Loop*> open_;  // oldest first
    unsigned sleeping_ = 0;    // threads waiting on `changed_`
    // Raised at every loop opened, so that a thread waiting awake sees new work without the
    // mutex; `changed_` is notified then, and when the last helper leaves a loop.
    std::atomic<std::uint64_t> opened_{0};
    std::condition_variable changed_;
};

// Calls `body(i)` once for every i in [0, count): on this thread alone where there are few, and
// shared with a few helpers where there are hundreds. For work of a few system calls per index,
// each waiting on the kernel (a listing, a lookup), where starting a thread costs as much as a
// few hundred indices. The first exception a call throws is thrown again here.
template <class Body>
void for_each_shared_when_many(std::size_t count, Body body) {
    constexpr std::size_t kIndicesPerThread = 512;
    constexpr std::size_t kIndicesPerTake = 64;
    const std::size_t most_helpers = std::max(usable_cpus(), 2u) - 1;
    HelperThreads helpers(static_cast<unsigned>(std::min(most_helpers, count / kIndicesPerThread)));
    auto each = [&body](std::size_t i) {
        body(i);
        return true;
    };
    helpers.for_each(count, kIndicesPerTake, each);
}

}  // namespace vireska::detail
