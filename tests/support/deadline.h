#pragma once

// For calls that must return at once however the files they meet behave: the test fails, rather
// than hangs, when one does not.

#include <chrono>
#include <future>
#include <thread>

namespace vireska::testing {

// Long enough for a loaded machine; a call that returns at once takes milliseconds.
inline constexpr std::chrono::seconds kReturnsAtOnce{10};

// Runs `call` on a thread of its own and waits for it at most `limit`. A call still running then
// is let go with `release` (which must make it return: opening a FIFO it waits on for writing,
// say) and joined. True when it returned in time.
template <class Call, class Release>
bool returns_within(std::chrono::milliseconds limit, Call call, Release release) {
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread thread([&] {
        call();
        returned.set_value();
    });
    const bool in_time = done.wait_for(limit) == std::future_status::ready;
    if (!in_time) release();
    thread.join();
    return in_time;
}

}  // namespace vireska::testing
