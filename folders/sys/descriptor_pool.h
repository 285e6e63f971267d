#pragma once

// Internal to the folders library: a count of descriptors shared by the threads of one walk,
// which helper threads take from before they join a loop. Only posix walks fill one; it is a
// plain counter, so it builds everywhere.

#include <atomic>
#include <cstddef>

namespace vireska::detail {

// The descriptors of one walk that no thread holds yet. A thread takes its least up front and
// more while there are any; when there are none, it closes its own oldest level instead.
class DescriptorPool {
  public:
    explicit DescriptorPool(std::size_t budget) : free_(budget) {}
    DescriptorPool(const DescriptorPool&) = delete;
    DescriptorPool& operator=(const DescriptorPool&) = delete;

    // Takes `count` descriptors, all or none.
    bool take(std::size_t count) noexcept {
        std::size_t free = free_.load(std::memory_order_relaxed);
        while (free >= count) {
            if (free_.compare_exchange_weak(free, free - count, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }
    void give(std::size_t count) noexcept { free_.fetch_add(count, std::memory_order_relaxed); }
    std::size_t available() const noexcept { return free_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::size_t> free_;
};

// Descriptors taken from a pool for as long as this lives.
class Reserved {
  public:
    Reserved(DescriptorPool& pool, std::size_t count) noexcept : pool_(pool), count_(count) {}
    ~Reserved() { pool_.give(count_); }
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;

  private:
    DescriptorPool& pool_;
    const std::size_t count_;
};

}  // namespace vireska::detail
