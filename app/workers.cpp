#include "app/workers.h"

#include <thread>
#include <utility>

namespace vireska {

Workers::Workers()
    : Workers([](std::function<void()> body) { std::thread(std::move(body)).detach(); }) {}

Workers::Workers(Spawner spawn) : spawn_(std::move(spawn)) {}

void Workers::start(std::function<void()> body) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    struct LowerOnExit {
        Workers* workers;
        ~LowerOnExit() { workers->finished(); }
    };
    try {
        spawn_([this, body = std::move(body)] {
            LowerOnExit lower{this};
            body();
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
