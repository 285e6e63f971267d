#pragma once

// Internal to the folders library: starting the helper threads of a walk or a loop.

#include <thread>
#include <vector>

namespace vireska::detail {

// Adds up to `count` threads running `body` to `threads`. A thread that cannot be started (the
// system refusing one, or memory running out) leaves its share of the work to the others, so
// the caller goes on with the threads it got.
template <class Body>
void start_threads(std::vector<std::thread>& threads, unsigned count, const Body& body) noexcept {
    try {
        threads.reserve(threads.size() + count);
        for (unsigned i = 0; i < count; ++i) threads.emplace_back(body);
    } catch (...) {
    }
}

}  // namespace vireska::detail
