#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace vireska {

// Hands calls from worker threads to the window thread's event loop. Calls run there in the
// order posted, also while a modal box is open. Once the window is gone, queued calls are
// dropped and post() answers false, which tells a worker to stop.
class Poster : public std::enable_shared_from_this<Poster> {
  public:
    static std::shared_ptr<Poster> create(QObject* window);

    // Any thread. False once the window is gone; the call is then not queued.
    bool post(std::function<void()> call);

    // Window thread: from now on nothing posted runs, including calls already queued.
    void window_gone();
    bool window_exists() const;

  private:
    explicit Poster(QObject* window) : window_(window) {}

    mutable std::mutex mutex_;
    QPointer<QObject> window_;
    bool exists_ = true;
};

}  // namespace vireska
