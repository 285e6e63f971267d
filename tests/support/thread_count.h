#pragma once

// How many threads this process runs, for the tests that no thread outlives a call.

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

}  // namespace vireska::testing
