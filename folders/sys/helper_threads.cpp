#include "folders/sys/helper_threads.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "folders/sys/start_threads.h"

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
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void HelperThreads::Loop::stop_with(std::exception_ptr thrown) noexcept {
    if (!threw.exchange(true)) exception = std::move(thrown);
    stopped = true;
}

void HelperThreads::run(Loop& loop) {
    if (!started_) start_helpers();
    if (threads_.empty() || loop.seats == 0 || loop.count <= loop.take) {
        take_part(loop);
        return;
    }
    std::uint64_t order = 0;
    {
        std::lock_guard lock(mutex_);
        open_.push_back(&loop);
        order = loop.order = ++opened_;
        if (sleeping_ > 0) changed_.notify_all();
    }

    // Whatever this thread's part ends with, the loop is withdrawn and no helper is in it any
    // more before it goes: it lives in this frame.
    try {
        take_part(loop);
    } catch (...) {
        loop.stop_with(std::current_exception());
    }
    {
        std::lock_guard lock(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), &loop));
    }

    // Meanwhile this thread helps with the loops opened after its own, most of them by the
    // helpers still in it, so that it does not wait idle for work it could share, nor go off
    // with a part of the tree that its own loop's caller would then wait for.
    while (loop.members.load() != 0) {
        const std::uint64_t seen = opened_.load();
        if (Loop* other = join_open_loop(order)) {
            work_in(*other);
            continue;
        }
        const auto done = [&] { return loop.members.load() == 0 || opened_.load() != seen; };
        if (wait_awake(kCallerWaitsAwake, done)) continue;
        std::unique_lock lock(mutex_);
        ++sleeping_;
        changed_.wait(lock, done);
        --sleeping_;
    }
    if (loop.threw) std::rethrow_exception(loop.exception);
}

void HelperThreads::start_helpers() {
    started_ = true;
    start_threads(threads_, wanted_, [this] { help(); });
}

void HelperThreads::help() {
    for (;;) {
        const std::uint64_t seen = opened_.load();
        if (quitting_) return;
        if (Loop* loop = join_open_loop(0)) {
            work_in(*loop);
            continue;
        }
        const auto called = [&] { return quitting_.load() || opened_.load() != seen; };
        if (!wait_awake(kHelperWaitsAwake, called)) {
            std::unique_lock lock(mutex_);
            ++sleeping_;
            changed_.wait(lock, called);
            --sleeping_;
        }
    }
}

// The oldest open loop opened after `after` that has indices left, a seat free and the
// descriptors a helper needs, joined; null when there is none.
HelperThreads::Loop* HelperThreads::join_open_loop(std::uint64_t after) {
    std::lock_guard lock(mutex_);
    for (Loop* loop : open_) {
        if (loop->order <= after || loop->seats == 0 || !loop->has_work()) continue;
        if (loop->cost.pool != nullptr && !loop->cost.pool->take(loop->cost.descriptors)) {
            continue;
        }
        --loop->seats;
        ++loop->members;
        return loop;
    }
    return nullptr;
}

void HelperThreads::work_in(Loop& loop) noexcept {
    try {
        take_part(loop);
    } catch (...) {
        loop.stop_with(std::current_exception());  // for the loop's caller to throw
    }
    if (loop.cost.pool != nullptr) loop.cost.pool->give(loop.cost.descriptors);
    // The loop may be gone once this thread has left it.
    if (--loop.members == 0) {
        std::lock_guard lock(mutex_);
        if (sleeping_ > 0) changed_.notify_all();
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
