#include "folders/helper_threads.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace vireska::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Loops follow each other a few system calls apart (one per directory), and a thread put to
// sleep takes far longer than that to wake on a virtual machine. So a helper waits for the next
// loop, and the caller for the helpers' last indices, a little while yielding the processor
// before sleeping.
constexpr auto kHelperWaitsAwake = std::chrono::microseconds(200);
constexpr auto kCallerWaitsAwake = std::chrono::milliseconds(1);

template <class Done>
bool wait_awake(Clock::duration limit, Done done) {
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

HelperThreads::~HelperThreads() {
    quitting_ = true;
    { std::lock_guard lock(mutex_); }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool HelperThreads::Loop::take_seat() noexcept {
    unsigned free = seats.load();
    while (free > 0) {
        if (seats.compare_exchange_weak(free, free - 1)) return true;
    }
    return false;
}

void HelperThreads::Loop::stop_with(std::exception_ptr thrown) noexcept {
    if (!threw.exchange(true)) exception = std::move(thrown);
    stopped = true;
}

void HelperThreads::run(Loop& loop) {
    if (!started_) start_helpers();
    if (threads_.empty() || loop.seats == 0) {
        take_part(loop);
        return;
    }
    loop.generation = ++generation_;
    loop_ = &loop;
    published_ = loop.generation;
    // A helper about to sleep either sees the new loop or is woken for it.
    { std::lock_guard lock(mutex_); }
    work_ready_.notify_all();

    // Whatever this thread's part ends with, the loop is withdrawn and no helper is in it any
    // more before it goes: it lives in this frame.
    try {
        take_part(loop);
    } catch (...) {
        loop.stop_with(std::current_exception());
    }

    loop_ = nullptr;
    const auto idle = [this] { return busy_ == 0; };
    if (!wait_awake(kCallerWaitsAwake, idle)) {
        std::unique_lock lock(mutex_);
        helpers_idle_.wait(lock, idle);
    }
    if (loop.threw) std::rethrow_exception(loop.exception);
}

// A helper that cannot be started leaves the work to the others.
void HelperThreads::start_helpers() {
    started_ = true;
    try {
        threads_.reserve(wanted_);
        for (unsigned i = 0; i < wanted_; ++i) threads_.emplace_back([this] { help(); });
    } catch (...) {
    }
}

void HelperThreads::help() {
    std::uint64_t joined = 0;
    for (;;) {
        const auto called = [&] { return quitting_ || published_ != joined; };
        if (!wait_awake(kHelperWaitsAwake, called)) {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, called);
        }
        if (quitting_) return;

        const std::uint64_t seen = published_;
        ++busy_;
        Loop* const loop = loop_;
        if (loop != nullptr && loop->generation > joined) {
            joined = loop->generation;
            if (loop->take_seat()) {
                try {
                    take_part(*loop);
                } catch (...) {
                    loop->stop_with(std::current_exception());  // for the caller to throw
                }
            }
        } else {
            joined = std::max(joined, seen);  // that loop ended before this helper came
        }
        if (--busy_ == 0) {
            { std::lock_guard lock(mutex_); }
            helpers_idle_.notify_one();
        }
    }
}

void HelperThreads::take_part(Loop& loop) {
    for (;;) {
        const std::size_t begin = loop.next.fetch_add(loop.take);
        if (begin >= loop.count) return;
        const std::size_t end = std::min(begin + loop.take, loop.count);
        for (std::size_t i = begin; i < end; ++i) {
            if (loop.stopped) return;
            if (!loop.call(loop.body, i)) {
                loop.stopped = true;
                return;
            }
        }
    }
}

}  // namespace vireska::detail
