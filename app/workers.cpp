#include "app/workers.h"

#include <thread>
#include <utility>

namespace vireska {

namespace {

// Runs the body and destroys it, with everything it holds, before the caller lowers the count:
// the program entry may tear down what the body refers to as soon as the count is 0. An
// exception that got this far ends this worker only, not the process.
void run_and_destroy(std::function<void()> body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

Workers::Workers()
    : Workers([](std::function<void()> body) { std::thread(std::move(body)).detach(); }) {}

Workers::Workers(Spawner spawn) : spawn_(std::move(spawn)) {}

void Workers::start(std::function<void()> body) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    try {
        spawn_([this, body = std::move(body)]() mutable {
            run_and_destroy(std::move(body));
            finished();
        });
    } catch (...) {
        // The body never ran, so nothing else will lower the count.
        finished();
        throw;
    }
}

int Workers::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void Workers::wait_until_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

void Workers::finished() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
}

}  // namespace vireska
