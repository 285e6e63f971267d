#include "folders/helper_threads.h"

#include <algorithm>

namespace vireska::detail {
namespace {

// Indices are handed out a few at a time: one atomic step per index would make the threads
// fight over one cache line, and big shares would leave one thread working alone at the end.
constexpr std::size_t kIndicesPerTake = 4;

}  // namespace

HelperThreads::~HelperThreads() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void HelperThreads::run(Loop& loop) {
    if (!started_) start_helpers();
    if (!threads_.empty()) {
        {
            std::lock_guard lock(mutex_);
            loop_ = &loop;
            ++generation_;
        }
        work_ready_.notify_all();
    }
    take_part(loop);
    if (!threads_.empty()) {
        std::unique_lock lock(mutex_);
        loop_ = nullptr;
        helpers_idle_.wait(lock, [this] { return busy_ == 0; });
    }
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
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock,
                         [&] { return quitting_ || (loop_ != nullptr && generation_ != joined); });
        if (quitting_) return;
        joined = generation_;
        Loop& loop = *loop_;
        ++busy_;
        lock.unlock();
        take_part(loop);
        lock.lock();
        if (--busy_ == 0) helpers_idle_.notify_one();
    }
}

void HelperThreads::take_part(Loop& loop) {
    for (;;) {
        const std::size_t begin = loop.next.fetch_add(kIndicesPerTake, std::memory_order_relaxed);
        if (begin >= loop.count) return;
        const std::size_t end = std::min(begin + kIndicesPerTake, loop.count);
        for (std::size_t i = begin; i < end; ++i) {
            if (loop.stopped.load(std::memory_order_relaxed)) return;
            if (!loop.call(loop.body, i)) {
                loop.stopped.store(true, std::memory_order_relaxed);
                return;
            }
        }
    }
}

}  // namespace vireska::detail
