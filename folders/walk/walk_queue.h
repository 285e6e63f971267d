#pragma once

// Internal to the folders library: the threads one tree walk shares its work with.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "folders/sys/start_threads.h"

namespace vireska::detail {

// A stack of work items drained by a few threads. Taking the newest item first keeps the walk
// close to depth-first, so the pending items stay few even in wide trees.
template <class Item>
class WalkQueue {
  public:
    // May be called from inside the work while run() drains the queue.
    void push(Item item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
            ++outstanding_;
        }
        ready_.notify_one();
    }

    // Runs `work(Item&) -> std::uint64_t` for every item, those pushed meanwhile included, on up
    // to `threads` threads, and returns the sum of the results once no item is left. Helper
    // threads are joined before it returns; if one cannot be started, fewer do the work. An
    // item whose work throws contributes nothing.
    template <class Work>
    std::uint64_t run(unsigned threads, Work& work) noexcept {
        std::mutex total_mutex;
        std::uint64_t total = 0;
        const auto drain = [&] {
            std::uint64_t sum = 0;
            while (std::optional<Item> item = next()) {
                try {
                    sum += work(*item);
                } catch (...) {
                }
                finish();
            }
            std::lock_guard lock(total_mutex);
            total += sum;
        };

        std::vector<std::thread> helpers;
        start_threads(helpers, threads > 0 ? threads - 1 : 0, drain);
        drain();
        for (std::thread& helper : helpers) helper.join();
        return total;
    }

  private:
    std::optional<Item> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty() || outstanding_ == 0; });
        if (items_.empty()) return std::nullopt;
        std::optional<Item> item(std::move(items_.back()));
        items_.pop_back();
        return item;
    }

    void finish() {
        bool all_done = false;
        {
            std::lock_guard lock(mutex_);
            all_done = --outstanding_ == 0;
        }
        if (all_done) ready_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Item> items_;
    std::size_t outstanding_ = 0;  // pushed and not yet finished
};

}  // namespace vireska::detail
