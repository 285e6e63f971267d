#pragma once

// How many threads this process runs, for the tests that no thread outlives a call.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>

namespace vireska::testing {

// The threads of this process as Linux lists them; nullopt elsewhere. A sanitizer's runtime
// starts a thread of its own along with the process's first other thread, so one is made and
// joined before the first count.
inline std::optional<std::size_t> threads_of_this_process() {
#ifdef __linux__
    static const bool runtime_threads_started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtime_threads_started;
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
#else
    return std::nullopt;
#endif
}

// The count once the threads that were joined are gone. Linux still lists a joined thread until
// the kernel has released it, a moment after the join returns (longer on a busy machine), so this
// waits for `expected`, for up to ten seconds, and gives the count it saw last. Where threads
// cannot be counted, both are nullopt and nothing is waited for.
inline std::optional<std::size_t> threads_once_joined_ones_are_gone(
    std::optional<std::size_t> expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<std::size_t> count = threads_of_this_process();
    while (count && *count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threads_of_this_process();
    }
    return count;
}

}  // namespace vireska::testing
