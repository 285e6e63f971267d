#pragma once

// Internal to the folders library: threads that help the calling thread through one loop at a
// time.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace vireska::detail {

// Helpers are started at the first loop that has them, wait between loops, and are joined when
// the object goes, so none outlives its owner. A loop never waits for a helper to wake: the
// calling thread takes whatever no helper has taken yet. Loops come one after another from one
// thread.
class HelperThreads {
  public:
    explicit HelperThreads(unsigned helpers) : wanted_(helpers) {}
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Calls `body(i)` once for every i in [0, count), on this thread and at most `helpers` of
    // the helpers, each taking `per_take` indices at a time, until a call returns false or
    // throws: the threads then stop at their next index. Returns once no call is running, true
    // when every index was handled; the first exception any thread met is thrown again here.
    // Everything the calls wrote is visible here.
    template <class Body>
    bool for_each(std::size_t count, std::size_t per_take, Body& body,
                  unsigned helpers = std::numeric_limits<unsigned>::max()) {
        Loop loop(
            count, per_take, [](void* b, std::size_t i) { return (*static_cast<Body*>(b))(i); },
            &body, helpers);
        run(loop);
        return !loop.stopped.load();
    }

  private:
    struct Loop {
        Loop(std::size_t total, std::size_t per_take, bool (*call_body)(void*, std::size_t),
             void* loop_body, unsigned helpers)
            : count(total),
              take(per_take > 0 ? per_take : 1),
              call(call_body),
              body(loop_body),
              seats(helpers) {}
        const std::size_t count;
        const std::size_t take;
        bool (*const call)(void*, std::size_t);
        void* const body;
        std::uint64_t generation = 0;  // set before the loop is published
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopped{false};
        std::atomic<unsigned> seats;  // helpers that may still join
        std::atomic<bool> threw{false};
        std::exception_ptr exception;  // the first one, written by whoever set `threw`

        bool take_seat() noexcept;
        void stop_with(std::exception_ptr thrown) noexcept;
    };

    void run(Loop& loop);
    void start_helpers();
    void help();
    static void take_part(Loop& loop);

    const unsigned wanted_;
    bool started_ = false;
    std::vector<std::thread> threads_;
    std::uint64_t generation_ = 0;  // of the latest loop; the calling thread's own

    // A helper raises `busy_` before it looks at `loop_` and lowers it when done with the loop,
    // so a loop that has been withdrawn and seen with `busy_` at 0 is touched by no helper.
    std::atomic<Loop*> loop_{nullptr};
    std::atomic<std::uint64_t> published_{0};  // the generation of the latest loop
    std::atomic<unsigned> busy_{0};
    std::atomic<bool> quitting_{false};

    // For sleeping once a short wait with the processor yielded has not been enough.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable helpers_idle_;
};

}  // namespace vireska::detail
