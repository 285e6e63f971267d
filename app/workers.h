#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vireska {

// Starts worker threads and counts those still running, so the program entry can wait for
// them after the event loop has returned.
class Workers {
  public:
    // Starts a thread running the body; throws std::system_error when it cannot.
    using Spawner = std::function<void(std::function<void()> body)>;

    Workers();
    explicit Workers(Spawner spawn);
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Raises the count and starts the body on a new thread; the count falls once the body has
    // returned by any path and has been destroyed. An exception leaving the body ends that
    // thread quietly. Throws std::system_error, count unchanged, if no thread starts.
    void start(std::function<void()> body);

    int running() const;
    void wait_until_idle();

  private:
    void finished();

    Spawner spawn_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

}  // namespace vireska
